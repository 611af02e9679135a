// --status: the report of what a run would print, held against the run that follows it, and
// nothing of the log printed or of the offset file changed.
#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <sstream>
#include <thread>

#include "build_platform.h"
#include "harness.h"

namespace skerrow::test {
namespace {
namespace fs = std::filesystem;
using test::PrintTo;  // shows a row by its name

struct StatusCase {
  const char* name;
  std::vector<std::string> args;           // of the run, after --status
  std::function<void(Workspace&)> before;  // the files, and the runs before
  std::vector<std::string> says = {};      // lines the report holds (Linux, where builds differ)
  int status = 0;                          // of both
  bool needs_inodes = false;
  std::optional<std::vector<std::string>> unchecked_says = {};  // Solaris and Windows: no check
  std::string record_has = {}, unchecked_record_has = {};  // in the record's line
  bool needs_gzip = false;  // for what `says`: the totals agree without zlib too
};

// Each step in a clock tick of its own, as rotations and runs are apart in time.
void pause() { std::this_thread::sleep_for(std::chrono::milliseconds(20)); }

void run_before(Workspace& w, std::vector<std::string> args) {
  pause();
  Result r = w.run(std::move(args));
  EXPECT_EQ(r.status, 0) << "a run before: " << r.err;
  pause();
}

// logrotate's compress: NAME.gz with NAME's modification time, NAME removed.
void compress(Workspace& w, const std::string& name) {
  w.write(name + ".gz", gzip_stored(w.read(name)));
  fs::last_write_time(w.path(name + ".gz"), fs::last_write_time(w.path(name)));
  fs::remove(w.path(name));
}

void move(Workspace& w, const std::string& from, const std::string& to) {
  fs::rename(w.path(from), w.path(to));
  pause();
}

const std::vector<std::string> k_run = {"-l", "log", "-o", "off"};
const std::vector<std::string> k_all = {"-a", "-l", "log", "-o", "off"};

const std::vector<StatusCase> k_status_cases = {
    {.name = "no_rotation", .args = k_run,
     .before = [](Workspace& w) { w.write("log", "a1\n"); run_before(w, k_run); w.append("log", "a2\n"); },
     .says = {"rotation: none since the last run", "print: log, plain, from 3 to 6, 3 bytes", "total: 3",
              "lost: nothing"}},
    // Bytes past the read buffer's chunks, which a run hands to the kernel, are counted unread.
    {.name = "grown_past_chunks", .args = {"-l", "log", "-o", "off", "-r", "7"},
     .before = [](Workspace& w) { w.write("log", "a1\n"); run_before(w, k_run); w.append("log", std::string(10000, 'x')); },
     .says = {"print: log, plain, from 3 to 10003, 10000 bytes", "total: 10000"}},
    {.name = "nothing_new", .args = k_run,
     .before = [](Workspace& w) { w.write("log", "a1\n"); run_before(w, k_run); },
     .says = {"rotation: none since the last run", "print: nothing", "total: 0", "lost: nothing"}},
    {.name = "moved", .args = k_run,
     .before = [](Workspace& w) {
       w.write("log", "a1\n"); run_before(w, k_run); w.append("log", "a2\n");
       move(w, "log", "log.1"); w.write("log", "b1\n");
     },
     .says = {"rotation: moved to ./log.1", "print: ./log.1, plain, from 3 to 6, 3 bytes",
              "print: log, plain, from 0 to 3, 3 bytes", "total: 6"},
     .needs_inodes = true},
    {.name = "moved_away_for_good", .args = k_run,
     .before = [](Workspace& w) {
       w.write("log", "a1\n"); run_before(w, k_run); fs::remove(w.path("log")); w.write("log", "b1\n");
     },
     .says = {"rotation: moved, no rolled log of it found in .",
              "lost: unknown: what the rolled log held after position 3", "total: 3"},
     .needs_inodes = true},
    // Windows ends the rolled log's rest with a newline, which the total counts.
    {.name = "copied", .args = k_run,
     .before = [](Workspace& w) {
       w.write("log", "a1\nlonger\n"); run_before(w, k_run); w.append("log", "a2\n");
       fs::copy_file(w.path("log"), w.path("log.1")); fs::resize_file(w.path("log"), 0); w.append("log", "b\n");
     },
     .says = {"rotation: copied to ./log.1", "print: log, plain, from 0 to 2, 2 bytes"}},
    {.name = "all_plain_and_gzip", .args = k_all,
     .before = [](Workspace& w) {
       w.write("log", "a1\n"); run_before(w, k_all); w.append("log", "a2\n");
       move(w, "log", "log.1"); w.write("log", "b1\n"); pause();
       move(w, "log.1", "log.2"); compress(w, "log.2"); move(w, "log", "log.1"); w.write("log", "c1\n");
     },
     .says = {"rotation: moved away since the last run", "rotation: generation ./log.2.gz",
              "rotation: generation ./log.1", "print: ./log.2.gz, gzip, from 3 to 6, 3 bytes",
              "print: ./log.1, plain, from 0 to 3, 3 bytes", "print: log, plain, from 0 to 3, 3 bytes", "total: 9",
              "lost: nothing"},
     .needs_inodes = true, .needs_gzip = true},
    {.name = "all_generation_deleted", .args = k_all,
     .before = [](Workspace& w) {
       w.write("log", "a1\n"); run_before(w, k_all); w.append("log", "a2\n");
       move(w, "log", "log.1"); w.write("log", "b1\n"); pause();
       fs::remove(w.path("log.1")); move(w, "log", "log.1"); w.write("log", "c1\n");
     },
     .says = {"lost: WARNING 741 - Some of log was rotated away before this run and is lost."},
     .needs_inodes = true},
    {.name = "complete_lines_unfinished", .args = {"-c", "-l", "log", "-o", "off"},
     .before = [](Workspace& w) { w.write("log", "a1\n"); run_before(w, k_run); w.append("log", "a2\nunfin"); },
     .says = {"print: log, plain, from 3 to 6, 3 bytes", "total: 3 (whole lines only)"}},
    // The new log holds no line's end yet: the stream stops in the copy, after its last one.
    {.name = "complete_lines_end_in_copy", .args = {"-c", "-l", "log", "-o", "off"},
     .before = [](Workspace& w) {
       w.write("log", "a1\n"); run_before(w, k_run); w.append("log", "b1\nc1-");
       fs::copy_file(w.path("log"), w.path("log.1")); fs::resize_file(w.path("log"), 0); w.append("log", "pi");
     },
     .says = {"rotation: copied to ./log.1", "print: ./log.1, plain, from 3 to 6, 3 bytes", "total: 3 (whole lines only)"},
     .needs_inodes = true},
    {.name = "all_complete_lines_end_in_generation", .args = {"-a", "-c", "-l", "log", "-o", "off"},
     .before = [](Workspace& w) {
       w.write("log", "a1\n"); run_before(w, k_all); w.append("log", "b1\nc1-");
       move(w, "log", "log.1"); w.write("log", "pi");
     },
     .says = {"rotation: generation ./log.1", "print: ./log.1, plain, from 3 to 6, 3 bytes", "total: 3 (whole lines only)"},
     .needs_inodes = true},
    {.name = "first_run", .args = k_run, .before = [](Workspace& w) { w.write("log", "a1\na2\n"); },
     .says = {"record: off, none: a first run", "rotation: none since the last run",
              "print: log, plain, from 0 to 6, 6 bytes", "total: 6"}},
    {.name = "first_run_no_output", .args = {"-s", "-l", "log", "-o", "off"},
     .before = [](Workspace& w) { w.write("log", "a1\na2\n"); },
     .says = {"print: log, plain, from 0 to 6, 0 bytes", "total: 0"}},
    {.name = "test_run", .args = {"-t", "-l", "log", "-o", "off"},
     .before = [](Workspace& w) { w.write("log", "a1\n"); run_before(w, k_run); w.append("log", "a2\n"); },
     .says = {"total: 3"}},
    {.name = "missing_log", .args = k_run, .before = [](Workspace&) {}, .status = 72},
    {.name = "offset_file_not_one", .args = k_run,
     .before = [](Workspace& w) { w.write("log", "a1\n"); w.write("off", "short"); }, .status = 65},
    {.name = "offset_directory_missing", .args = {"-l", "log", "-o", "none/off"},
     .before = [](Workspace& w) { w.write("log", "a1\n"); }, .status = 77},
    {.name = "no_arguments", .args = {}, .before = [](Workspace&) {}, .status = 64},
    // The record and its check, as each build's layout keeps them.
    {.name = "record_checked", .args = k_all,
     .before = [](Workspace& w) { w.write("log", "a1\n"); run_before(w, k_all); w.append("log", "a2\n"); },
     .says = {"record layout: 32 bytes, little-endian: inode, position, check, size"},
     .unchecked_says = std::vector<std::string>{platform.name == "solaris"
                                                    ? "record layout: 24 bytes, big-endian: inode, position, size; no check"
                                                    : "record layout: 16 bytes, little-endian: position, size; no inode; no check"},
     .record_has = ", position 3, inode ", .unchecked_record_has = ", size 3, no check in this layout, written "},
    {.name = "record_check_differs", .args = k_all,
     .before = [](Workspace& w) {
       w.write("log", "a1\n"); run_before(w, k_all);
       fs::copy_file(w.path("log"), w.path("log.1")); w.write("log", "b2\n");
     },
     .says = {"rotation: copied and truncated since the last run", "rotation: generation ./log.1"},
     .needs_inodes = true, .record_has = ", size 3, check does not match the log, written "},
    {.name = "record_check_matches", .args = k_all,
     .before = [](Workspace& w) { w.write("log", "a1\n"); run_before(w, k_all); w.append("log", "a2\n"); },
     .record_has = ", size 3, check matches the log, written 2", .unchecked_record_has = ", written 2"},
    // The offset file's time, when the previous run stopped, in UTC: a leap day, to the second
    // (later than the log was made, which a log made after the previous run would be).
    {.name = "record_written_on_leap_day", .args = k_run,
     .before = [](Workspace& w) { w.write("log", "a1\n"); run_before(w, k_run); w.set_mtime("off", 1835438399); },
     .record_has = ", written 2028-02-29T11:59:59.000000000Z", .unchecked_record_has = ", written 2028-02-29T11:59:59.000000000Z"},
    {.name = "record_without_check", .args = k_run,
     .before = [](Workspace& w) { w.write("log", "a1\n"); run_before(w, k_run); w.append("log", "a2\n"); },
     .record_has = ", size 3, no check kept, written ", .unchecked_record_has = ", size 3, no check in this layout"},
};

// The report's lines, and the value of its first line with `key`.
std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string l; std::getline(in, l);) lines.push_back(l);
  return lines;
}

std::optional<std::string> value_of(const std::vector<std::string>& lines, const std::string& key) {
  for (const std::string& l : lines)
    if (l.starts_with(key + ": ")) return l.substr(key.size() + 2);
  return std::nullopt;
}

struct Left {
  std::string bytes;
  std::optional<fs::file_time_type> time;
};

// The offset file's bytes and time, and the names in the directory.
std::pair<Left, std::vector<std::string>> what_is_there(const Workspace& w) {
  Left offset{w.read("off"), std::nullopt};
  std::error_code ec;
  auto time = fs::last_write_time(w.path("off"), ec);
  if (!ec) offset.time = time;
  std::vector<std::string> names;
  for (const auto& entry : fs::recursive_directory_iterator(w.dir())) names.push_back(entry.path().string());
  std::sort(names.begin(), names.end());
  return {offset, names};
}

class Status : public testing::TestWithParam<StatusCase> {};

TEST_P(Status, SaysWhatTheNextRunPrints) {
  const StatusCase& c = GetParam();
  if (c.needs_inodes && !platform.has_inodes)
    GTEST_SKIP() << "no inode numbers in this build: a rotation is seen by the size alone";
  Workspace w;
  c.before(w);
  auto [offset_before, names_before] = what_is_there(w);
  std::vector<std::string> status_args = {"--status"};
  status_args.insert(status_args.end(), c.args.begin(), c.args.end());
  Result status = w.run(status_args);
  auto [offset_after, names_after] = what_is_there(w);
  EXPECT_EQ(offset_after.bytes, offset_before.bytes) << "offset file changed";
  EXPECT_EQ(offset_after.time, offset_before.time) << "offset file's time changed";
  EXPECT_EQ(names_after, names_before) << "a file made or removed";

  Result run = w.run(c.args);
  EXPECT_EQ(status.status, c.status) << status.err;
  EXPECT_EQ(run.status, c.status) << run.err;
  std::vector<std::string> report = lines_of(status.out);
  if (c.status != 0) {
    // The message and status of the run, and no report.
    EXPECT_EQ(status.out, "");
    EXPECT_EQ(status.err, run.err);
    return;
  }
  ASSERT_TRUE(value_of(report, "total")) << status.out;
  std::string total = *value_of(report, "total");
  EXPECT_EQ(total.substr(0, total.find(' ')), std::to_string(run.out.size())) << status.out;
  // Each WARNING of the run is among what is lost, and only there.
  std::vector<std::string> warnings = lines_of(run.err);
  for (const std::string& warning : warnings)
    EXPECT_NE(std::find(report.begin(), report.end(), "lost: " + warning), report.end()) << status.out;
  bool unchecked = platform.name != "linux";
  const std::vector<std::string>& says = unchecked ? c.unchecked_says.value_or(c.says) : c.says;
  bool says_lost = std::any_of(says.begin(), says.end(), [](const std::string& l) { return l.starts_with("lost: "); });
  if (warnings.empty() && !says_lost) {
    EXPECT_EQ(value_of(report, "lost"), "nothing") << status.out;
  }
  EXPECT_EQ(status.err, "");
  if (c.needs_gzip && !k_has_gzip) return;  // the totals agree; what is printed differs
  for (const std::string& l : says)
    EXPECT_NE(std::find(report.begin(), report.end(), l), report.end()) << l << "\n" << status.out;
  const std::string& record_has = unchecked ? c.unchecked_record_has : c.record_has;
  EXPECT_NE(value_of(report, "record").value_or("").find(record_has), std::string::npos) << status.out;
  const std::vector<std::string> keys = {"log", "record", "record layout", "rotation", "print", "total", "lost"};
  for (const std::string& key : keys) EXPECT_TRUE(value_of(report, key)) << key << " missing from\n" << status.out;
  // Nothing else, so no byte of the log.
  for (const std::string& l : report)
    EXPECT_TRUE(std::any_of(keys.begin(), keys.end(), [&](const std::string& k) { return l.starts_with(k + ": "); }))
        << l;
}

INSTANTIATE_TEST_SUITE_P(Scenarios, Status, testing::ValuesIn(k_status_cases), CaseName());

// A FIFO's bytes would be gone once read: the report leaves them to the run.
TEST(StatusOfFifo, LeavesItsBytesToTheRun) {
  Workspace w;
  if (!w.make_fifo("log", "a1\n")) GTEST_SKIP() << "no FIFOs on this system";
  Result status = w.run({"--status", "-l", "log", "-o", "off"});
  EXPECT_EQ(status.status, 0) << status.err;
  EXPECT_NE(status.out.find("\ntotal: 0 and what log holds, which only a run that takes it counts\n"),
            std::string::npos)
      << status.out;
  EXPECT_FALSE(w.exists("off"));
  EXPECT_EQ(w.run({"-l", "log", "-o", "off"}).out, "a1\n");
}

}  // namespace
}  // namespace skerrow::test
