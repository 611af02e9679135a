// Faults that strike while a run is under way: output that fails after part of it was delivered,
// logs that are FIFOs, logs that grow, shrink or are rotated while they are copied, and a
// rolled-log directory that changes while it is scanned. Whatever happens, what the record says
// was delivered was delivered.
#include <atomic>
#include <fstream>
#include <thread>

#include "harness.h"

namespace skerrow::test {
namespace {

using test::PrintTo;  // shows the rows below by their names

// About a megabyte of numbered lines: far more than a pipe holds, so a run is still copying when
// the reader has taken the first part.
std::string numbered_lines(std::size_t bytes) {
  std::string out;
  for (int i = 0; out.size() < bytes; ++i) out += "line " + std::to_string(i) + " of the log\n";
  out.resize(bytes);
  return out;
}
const std::string k_big = numbered_lines(1 << 20);
const std::int64_t k_big_size = static_cast<std::int64_t>(k_big.size());
constexpr std::size_t k_early = 64 << 10;  // bytes a reader takes before it acts
constexpr std::int64_t k_read_before = 1000;  // the previous run's position

std::string reason(const std::string& why) { return "ERROR 731 - Cannot write to standard output: " + why + "\n"; }

// An output fault that strikes after the copy has begun, through the kernel's copy and through
// the read buffer alike.
struct LateFault {
  const char* name;
  Spawn how;
  std::string err;
  int status;
  bool to_file = false;  // standard output is a file of the workspace, named "out"
  const char* windows_lacks = nullptr;  // why the fault cannot be made there
};

const char* const k_no_limits = "a Windows process gets no file size limit";

bool reader_exits_early(const std::string& out) { return out.size() < k_early; }

const std::vector<LateFault> k_late_faults = {
    {"full_disk", {.stdout_kind = Stdout::path, .stdout_path = full_device() ? full_device() : ""},
     reason("No space left on device"), 74, false, lacks_full_device()},
    {"closed", {.stdout_kind = Stdout::closed}, reason("Bad file descriptor"), 74},
    {"reader_exits_sigpipe_ignored", {.stdout_kind = Stdout::pipe, .ignore_sigpipe = true, .on_output = reader_exits_early},
     reason("Broken pipe"), 74},
    {"reader_exits", {.stdout_kind = Stdout::pipe, .on_output = reader_exits_early}, "", k_status_sigpipe, false,
     "no signals on Windows: a broken pipe is only a failed write"},
    {"file_size_limit", {.stdout_kind = Stdout::path, .file_size_limit = k_early}, reason("File too large"), 74, true,
     k_no_limits},
};

class LateOutputFault : public testing::TestWithParam<LateFault> {
 protected:
  void SetUp() override {
    if (on_windows() && GetParam().windows_lacks) GTEST_SKIP() << GetParam().windows_lacks;
  }
};

// The record stays as it was, what did arrive is the log from the recorded position on, and the
// next run prints all of it again.
TEST_P(LateOutputFault, NothingUndeliveredIsRecorded) {
  for (std::string size : {"4096", "1000"}) {
    SCOPED_TRACE("-r " + size);
    LateFault f = GetParam();
    Workspace w;
    w.write("log", k_big);
    w.write("offset.log", w.record({"log", k_read_before, k_read_before}));
    std::string before = w.read("offset.log");
    if (f.to_file) {
      w.write("out", "");
      f.how.stdout_path = w.path("out").string();
    }
    Result r = w.run({"-l", "log", "-r", size}, f.how);
    EXPECT_EQ(r.err, f.err);
    EXPECT_EQ(r.status, f.status);
    EXPECT_EQ(w.read("offset.log"), before);
    std::string delivered = f.to_file ? w.read("out") : r.out;
    EXPECT_EQ(delivered, k_big.substr(k_read_before, delivered.size()));
    if (f.to_file) {
      EXPECT_EQ(delivered.size(), k_early);
    }
    if (f.how.on_output) {
      EXPECT_GE(delivered.size(), k_early);
    }

    Result again = w.run({"-l", "log"}, {.stdout_kind = Stdout::pipe});
    EXPECT_EQ(again.out, k_big.substr(k_read_before));
    EXPECT_EQ(w.read("offset.log"), w.record({"log", k_big_size, k_big_size}));
  }
}

INSTANTIATE_TEST_SUITE_P(Stdout, LateOutputFault, testing::ValuesIn(k_late_faults), CaseName());

// Standard output on a pipe that another program left non-blocking, read more slowly than it is
// written: a full pipe is waited for, never taken for a failed write.
TEST(SlowReader, NonBlockingPipe) {
  if (on_windows()) GTEST_SKIP() << "a Windows pipe handle has no non-blocking state to leave behind";
  Workspace w;
  w.write("log", k_big);
  bool paused = false;
  auto slow = [&](const std::string&) {
    if (!paused) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    paused = true;
    return true;
  };
  Result r = w.run({"log"}, {.stdout_kind = Stdout::pipe, .nonblocking_stdout = true, .on_output = slow});
  EXPECT_EQ(r.out, k_big);
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(w.read("offset.log"), w.record({"log", k_big_size, k_big_size}));
}

// A FIFO is opened without blocking and read while it has data: a run never waits for a writer.
// A run that hangs is killed after a while, which fails the test.
const Spawn k_hang_guard{.kill_after = std::chrono::seconds(20)};

TEST(FifoLog, WithoutWriter) {
  Workspace w;
  if (!w.make_fifo("log")) GTEST_SKIP() << "no FIFOs on this system";
  Result r = w.run({"log"}, k_hang_guard);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(w.read("offset.log"), w.record({"log", 0, 0}));
}

TEST(FifoLog, WriterStillAttached) {
  Workspace w;
  if (!w.make_fifo("log", "waiting\n")) GTEST_SKIP() << "no FIFOs on this system";
  Result r = w.run({"log"}, k_hang_guard);
  EXPECT_EQ(r.out, "waiting\n");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(w.read("offset.log"), w.record({"log", 8, 0}));
}

// What a test does to the log once the reader has taken the first part of the output.
struct Change {
  const char* name;
  std::function<void(const Workspace&)> act;
  // The run's output, or, when the exact length depends on timing, nullopt: then it is a part of
  // the log from its start of at least k_early bytes.
  std::optional<std::string> out;
  std::optional<Record> record;  // nullopt: the position is the length of the output
  std::string next_out;          // the run after it
  Record next_record;
  bool said_with_all_rolled = false;    // with -a -c, the run says WARNING 744
  const char* windows_lacks = nullptr;  // why the change cannot be made there
  std::vector<std::string> args = {};   // after -l log -r SIZE
};

const std::string k_grown = numbered_lines(100 << 10);
const std::string k_new = "new log\n";
const std::int64_t k_half = k_big_size / 2;
// With -c, what the log holds after a growth that ends in half a line, and how much of it ends a line.
const std::string k_grown_half = k_big + k_grown + "half a line";
const std::int64_t k_grown_lines = static_cast<std::int64_t>(k_grown_half.rfind('\n') + 1);
const std::int64_t k_grown_size = static_cast<std::int64_t>(k_grown_half.size());

const std::vector<Change> k_changes = {
    // Bytes appended while the copy is running are copied too, and the record covers them; the
    // size is the one the run started with.
    {"grows", [](const Workspace& w) { w.append("log", k_grown); }, k_big + k_grown,
     Record{"log", k_big_size + static_cast<std::int64_t>(k_grown.size()), k_big_size}, "",
     Record{"log", k_big_size + static_cast<std::int64_t>(k_grown.size()), k_big_size + static_cast<std::int64_t>(k_grown.size())}},
    // With -c too, up to the last "\n" appended; the half line waits for the next run.
    {"grows_complete_lines", [](const Workspace& w) { w.append("log", k_grown + "half a line"); },
     k_grown_half.substr(0, static_cast<std::size_t>(k_grown_lines)), Record{"log", k_grown_lines, k_big_size},
     k_grown_half.substr(static_cast<std::size_t>(k_grown_lines)), Record{"log", k_grown_size, k_grown_size}, false,
     nullptr, {"-c"}},
    // Cut to a length beyond what was printed: the copy stops at the new end. The next run finds
    // the log shorter than recorded and prints it from its start: twice, never lost. With -c
    // the cut may end the output inside a line, and the run says so.
    {"truncated_ahead", [](const Workspace& w) { std::filesystem::resize_file(w.path("log"), k_half); },
     k_big.substr(0, k_half), Record{"log", k_half, k_big_size}, k_big.substr(0, k_half), Record{"log", k_half, k_half},
     true},
    // Cut below what was printed and written anew, as copytruncate does: the copy stops where it
    // stood, and the new lines all come with the next run. With -a -c too, the copy stops before
    // the block read after the cut, so there is nothing to say.
    {"truncated_behind", [](const Workspace& w) { w.write("log", k_new); }, std::nullopt, std::nullopt, k_new,
     Record{"log", 8, 8}},
    // Moved away and replaced: the run copies the file it opened to its end; the next run finds it
    // by its inode number, has nothing left of it, and prints the new log.
    {"rotated", [](const Workspace& w) {
       std::filesystem::rename(w.path("log"), w.path("log.1"));
       w.write("log", k_new);
     },
     k_big, Record{"log.1", k_big_size, k_big_size}, k_new, Record{"log", 8, 8}, false,
     "the Windows runtime opens the log without letting it be renamed"},
};

class LogChanges : public testing::TestWithParam<Change> {};

// Runs the program on k_big with `args` and the change's own, making the change once the reader
// has k_early bytes, and checks the output and the status; with `whole_lines` (-c), the output
// ends at a line's end.
Result run_changing(const Change& c, const Workspace& w, std::vector<std::string> args,
                    bool whole_lines = false) {
  args.insert(args.end(), c.args.begin(), c.args.end());
  w.write("log", k_big);
  bool acted = false;
  auto act_once = [&](const std::string& out) {
    if (!acted && out.size() >= k_early) {
      c.act(w);
      acted = true;
    }
    return true;
  };
  Result r = w.run(args, {.stdout_kind = Stdout::pipe, .on_output = act_once});
  EXPECT_EQ(r.status, 0);
  if (c.out) {
    EXPECT_EQ(r.out, whole_lines ? c.out->substr(0, c.out->rfind('\n') + 1) : *c.out);
  } else {
    EXPECT_GE(r.out.size(), k_early);
    EXPECT_EQ(r.out, k_big.substr(0, r.out.size()));
  }
  return r;
}

TEST_P(LogChanges, WhileItIsCopied) {
  const Change& c = GetParam();
  if (on_windows() && c.windows_lacks) GTEST_SKIP() << c.windows_lacks;
  for (std::string size : {"4096", "1000"}) {
    SCOPED_TRACE("-r " + size);
    Workspace w;
    Result r = run_changing(c, w, {"-l", "log", "-r", size});
    EXPECT_EQ(r.err, "");
    std::int64_t printed = static_cast<std::int64_t>(r.out.size());
    EXPECT_EQ(w.read("offset.log"), w.record(c.record.value_or(Record{"log", printed, k_big_size})));

    Result next = w.run({"log"}, {.stdout_kind = Stdout::pipe});
    EXPECT_EQ(next.out, c.next_out);
    EXPECT_EQ(next.status, 0);
    EXPECT_EQ(w.read("offset.log"), w.record(c.next_record));
  }
}

// With -a the run reads the bytes around where its copy started again before it prints each
// block it read, and stops before a block read from a log written anew below them: nothing
// printed is cut, so there is nothing to say, and the next run's check finds where it stopped.
// With -c too, up to the last "\n"; it says so when the log was cut beyond them under a copy
// that it could not stop at a line's end. A log that grew, was cut beyond them or was moved away
// is the file they were read from, and is printed whole.
TEST_P(LogChanges, WhileItIsCopiedWithAllRolled) {
  const Change& c = GetParam();
  if (on_windows() && c.windows_lacks) GTEST_SKIP() << c.windows_lacks;
  for (std::string size : {"4096", "1000"}) {
    SCOPED_TRACE("-r " + size);
    Workspace w;
    Result r = run_changing(c, w, {"-a", "-l", "log", "-r", size});
    EXPECT_EQ(r.err, "");
    Record want = c.record.value_or(Record{"log", static_cast<std::int64_t>(r.out.size()), k_big_size});
    EXPECT_EQ(w.read("offset.log"), record_bytes(w.inode(want.inode_of), want.position, want.size,
                                                 expected_check(r.out)));
    Workspace lines;
    r = run_changing(c, lines, {"-a", "-c", "-l", "log", "-r", size}, !c.said_with_all_rolled);
    EXPECT_EQ(r.err, c.said_with_all_rolled ? "WARNING 744 - log was truncated while this run read it; some of "
                                              "its lines may be lost or cut.\n"
                                            : "");
  }
}

INSTANTIATE_TEST_SUITE_P(Log, LogChanges, testing::ValuesIn(k_changes), CaseName());

// With -a, a look that finds the log rotated but no generation holding the recorded position
// prints nothing of the rolled logs; when the log then changes before its copy (under a writer
// and a rotator: copied, truncated and written anew), nothing of the log either. The record
// stays as it was, so the next run, which finds the generation, goes on where the previous one
// stopped, not at its start. /proc/self/io counts the reads of the process that reads it, so
// that log is never as the run looked at it, every time.
TEST(LogChangesAfterTheLook, NothingPrintedKeepsTheRecord) {
  const std::string printed = std::string(5000, 'a'), rest = "rest\n";
  // On another device than the log, the generation is told by the record's check alone.
  if (expected_check(printed) == 0) GTEST_SKIP() << "no check in this build's record";
  std::ifstream counts("/proc/self/io");
  if (!counts) GTEST_SKIP() << "no /proc/self/io here, the log that changes at every read";
  Workspace w;
  w.write("held", printed + rest);  // the generation the record points into, not yet named as one
  const std::string record = record_bytes(w.inode("held"), 5000, 5000, expected_check(printed));
  w.write("offset.log", record);
  const std::vector<std::string> args = {"-a", "-l", "/proc/self/io", "-o", "offset.log", "-d", "."};
  Result r = w.run(args);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "WARNING 741 - Some of /proc/self/io was rotated away before this run and is lost; . holds "
                   "no rolled log of it (give -d where they are).\n");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(w.read("offset.log"), record);

  std::filesystem::rename(w.path("held"), w.path("io.1"));
  r = w.run(args);
  EXPECT_EQ(r.out, rest);
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.status, 0);
}

// Files that start with the rolled log's name keep appearing and vanishing while a rotation is
// handled. An entry that is gone by the time its status is taken is passed over, so every run
// finds the rolled log and nothing else; the churned entries are older than it.
class DirectoryChurn : public testing::TestWithParam<const char*> {};

TEST_P(DirectoryChurn, EntriesAppearAndVanish) {
  const std::string rotation = GetParam();
  if (rotation == "moved" && on_windows()) GTEST_SKIP() << "no inode numbers on Windows: the moved case does not exist";
  Workspace w;
  w.write("log", k_new);
  w.write("log.1", "old1\nold2\n");
  w.set_mtime("log.1", std::chrono::duration_cast<std::chrono::seconds>(
                           std::chrono::system_clock::now().time_since_epoch()).count() + 86400);
  Record previous = rotation == "moved" ? Record{"log.1", 5, 10} : Record{"log", 5, 10};
  w.write("offset.log", w.record(previous));
  constexpr int k_entries = 2000;
  auto churned = [&](int i) { return w.path("log.churn." + std::to_string(i % k_entries)); };
  for (int i = 0; i < k_entries; ++i) w.write(churned(i).filename().string(), "");

  std::atomic<bool> stop = false;
  std::thread churn([&] {
    for (int i = 0; !stop; ++i) {
      std::error_code busy;  // a Windows file that is open cannot be removed
      std::filesystem::remove(churned(i), busy);
      std::ofstream(churned(i + k_entries / 2));
    }
  });
  for (int run = 0; run < 20; ++run) {
    SCOPED_TRACE(run);
    Result r = w.run({"-t", "-l", "log"});
    EXPECT_EQ(r.out, (on_windows() ? "old2\n\n" : "old2\n") + k_new);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 0);
  }
  stop = true;
  churn.join();
}

INSTANTIATE_TEST_SUITE_P(Rotation, DirectoryChurn, testing::Values("copied", "moved"),
                         [](const auto& row) { return std::string(row.param); });

}  // namespace
}  // namespace skerrow::test
