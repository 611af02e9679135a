// Runs killed with SIGKILL at random moments, on a large log that keeps growing: the offset file
// always holds a whole record, the previous one or the new one, and no byte is ever skipped.
#include <algorithm>
#include <atomic>
#include <fstream>
#include <iostream>
#include <random>
#include <thread>

#include "harness.h"

namespace skerrow::test {
namespace {

constexpr int k_runs = 200;
constexpr int k_first_run_every = 20;  // the offset file is removed before these runs

std::string line(std::uint64_t n) { return "line " + std::to_string(n) + " of a log that keeps growing\n"; }

// Appends numbered lines to the log in small writes, each flushed whole, until told to stop.
class Writer {
 public:
  explicit Writer(const std::filesystem::path& log)
      : log_(log, std::ios::binary | std::ios::app), thread_([this] { run(); }) {}
  ~Writer() {
    stop_ = true;
    thread_.join();
  }

 private:
  void run() {
    for (std::uint64_t n = 0; !stop_;) {
      std::string chunk;
      while (chunk.size() < 4096) chunk += line(n++);
      if (!log_.write(chunk.data(), static_cast<std::streamsize>(chunk.size())).flush()) return;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }
  std::ofstream log_;
  std::atomic<bool> stop_ = false;
  std::thread thread_;
};

std::string read_at(const std::filesystem::path& p, std::int64_t at, std::size_t n) {
  std::string bytes(n, '\0');
  std::ifstream in(p, std::ios::binary);
  in.seekg(at);
  in.read(bytes.data(), static_cast<std::streamsize>(n));
  bytes.resize(static_cast<std::size_t>(in.gcount()));
  return bytes;
}

// How long a run takes, separately for first runs, which print the whole log: kills are spread
// from the start of a run to twice its usual length, so about half the runs are killed. A kill
// makes the estimate longer, a run that completes sets it.
struct Durations {
  std::chrono::microseconds first{1000}, later{1000};
  std::chrono::microseconds& of(bool first_run) { return first_run ? first : later; }
};

TEST(KilledAtRandom, RecordIsOldOrNewAndNothingIsSkipped) {
  Workspace w;
  std::string start;
  for (std::uint64_t n = 0; start.size() < (8u << 20); ++n) start += line(n);
  w.write("log", start);
  std::mt19937_64 random(20261222);  // fixed, so that a failure can be replayed
  Durations usual;
  std::int64_t covered = 0;  // every byte before this was printed by some run
  int killed = 0, completed = 0, new_records = 0;
  Writer writer(w.path("log"));

  for (int run = 0; run < k_runs; ++run) {
    SCOPED_TRACE("run " + std::to_string(run));
    bool first_run = run % k_first_run_every == 0;
    if (first_run) std::filesystem::remove(w.path("offset.log"));
    bool had_record = w.exists("offset.log");
    std::string before = w.read("offset.log");
    std::optional<RecordFields> previous = record_fields(before);  // none: printed from the start
    std::int64_t from = previous ? previous->position : 0;
    std::int64_t size_before = static_cast<std::int64_t>(std::filesystem::file_size(w.path("log")));

    auto span = usual.of(first_run).count() * 2;
    std::chrono::microseconds delay(std::uniform_int_distribution<std::int64_t>(0, span)(random));
    auto began = std::chrono::steady_clock::now();
    Result r = w.run({"log"}, {.kill_after = delay});
    auto took = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - began);
    ASSERT_TRUE(r.status == 0 || r.status == k_status_sigkill) << r.status << " " << r.err;
    if (r.status == 0) {
      usual.of(first_run) = took;
      ++completed;
    } else {
      usual.of(first_run) = usual.of(first_run) * 5 / 4;
      ++killed;
    }

    // Each run's output is the log from the position recorded before it, and nothing is skipped.
    auto printed = static_cast<std::int64_t>(r.out.size());
    std::string slice = read_at(w.path("log"), from, r.out.size());
    ASSERT_TRUE(r.out == slice) << "printed " << printed << " bytes from " << from << ", first difference at "
                                << std::mismatch(r.out.begin(), r.out.end(), slice.begin(), slice.end()).first - r.out.begin()
                                << ", status " << r.status;
    EXPECT_LE(from, covered);
    covered = std::max(covered, from + printed);

    // The offset file holds the previous record, or a whole new one that covers exactly what the
    // run printed; it is never empty or torn.
    std::string after = w.read("offset.log");
    bool has_record = w.exists("offset.log");
    if (has_record == had_record && after == before) continue;
    ASSERT_TRUE(has_record) << "the offset file was removed";
    std::optional<RecordFields> now = record_fields(after);
    ASSERT_TRUE(now) << "the offset file holds " << after.size() << " bytes that are no record";
    ++new_records;
    EXPECT_EQ(now->inode, w.inode("log"));
    // A first run killed once it has made its offset file leaves the record of where it started.
    if (!had_record && now->position == 0 && now->size == 0) continue;
    EXPECT_EQ(now->position, from + printed);
    EXPECT_GE(now->size, size_before);
    EXPECT_LE(now->size, static_cast<std::int64_t>(std::filesystem::file_size(w.path("log"))));
  }
  EXPECT_GT(killed, k_runs / 10);
  EXPECT_GT(completed, k_runs / 10);
  std::cout << "[          ] " << killed << " of " << k_runs << " runs killed, " << new_records
            << " records written, " << covered << " bytes of the log delivered\n";
}

// A new offset file whose record cannot be written (a file size limit below its length) is not
// left behind, empty or torn, and the run ends before it prints.
TEST(NewOffsetFile, AppearsWholeOrNotAtAll) {
  if (on_windows()) GTEST_SKIP() << "a Windows process gets no file size limit";
  Workspace w;
  w.write("log", "one\n");
  Result r = w.run({"log"}, {.stdout_kind = Stdout::pipe, .file_size_limit = 10});
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "ERROR 735 - Cannot write offset file ./offset.log: File too large\n");
  EXPECT_EQ(r.status, 74);
  EXPECT_FALSE(w.exists("offset.log"));
}

}  // namespace
}  // namespace skerrow::test
