// What a run never does to a file that is not its offset file, and what runs on one offset file
// do to each other: one at a time, each printing only what the one before left.
#include <thread>

#include "harness.h"

namespace skerrow::test {
namespace {

const std::string k_syslog = "Dec 22 07:00:01 host cron[1]: (root) CMD (run-parts)\n";  // 53 bytes
const std::string k_auth = "Dec 22 07:00:02 host sshd[2]: Accepted publickey for admin\n";

std::string not_an_offset_file(const std::string& name) {
  return "ERROR 737 - File " + name + " is not an offset file; it was left alone.\n";
}

// Nothing printed, nothing changed on disk: the harness compares every file's bytes.
const std::vector<Case> k_safety_cases = {
    // Read as "tail both", as with tail: the second log would have become the offset file.
    {.name = "second_name_an_existing_log", .args = {"syslog", "auth.log"},
     .files = {{"syslog", k_syslog}, {"auth.log", k_auth}}, .err = not_an_offset_file("auth.log"), .status = 65},
    {.name = "offset_file_is_the_log", .args = {"-l", "x.log", "-o", "x.log"}, .files = {{"x.log", "short\n"}},
     .err = not_an_offset_file("x.log"), .status = 65, .offset_file = "x.log"},
    {.name = "offset_file_is_the_log_test_run", .args = {"-t", "-l", "x.log", "-o", "x.log"},
     .files = {{"x.log", "short\n"}}, .err = not_an_offset_file("x.log"), .status = 65, .offset_file = "x.log"},
    {.name = "offset_file_of_33_bytes", .args = {"log"}, .files = {{"log", k_syslog}, {"offset.log", std::string(33, 'r')}},
     .err = not_an_offset_file("./offset.log"), .status = 65, .windows_err = not_an_offset_file(".\\offset.log")},
    {.name = "offset_file_of_33_bytes_no_output", .args = {"-s", "-l", "log"},
     .files = {{"log", k_syslog}, {"offset.log", std::string(33, 'r')}},
     .err = not_an_offset_file("./offset.log"), .status = 65, .windows_err = not_an_offset_file(".\\offset.log")},
    // A record's length or less is an offset file, however odd its bytes.
    {.name = "offset_file_empty", .args = {"log"}, .files = {{"log", k_syslog}, {"offset.log", ""}}, .out = k_syslog,
     .offset_out = Record{"log", 53, 53}},
};

class Safety : public testing::TestWithParam<Case> {};
TEST_P(Safety, Case) { run_case(GetParam()); }
INSTANTIATE_TEST_SUITE_P(Safety, Safety, testing::ValuesIn(k_safety_cases), CaseName());

// 256 MiB of numbered lines: a run copying it holds the offset file long enough for another to
// meet it. Made by the first test that asks, not when the runner starts: every test is a process
// of its own, and under an emulator the making takes seconds.
const std::string& big_log() {
  static const std::string s = [] {
    std::string lines;
    lines.reserve((256u << 20) + 64);
    for (int i = 0; lines.size() < (256u << 20); ++i) lines += "line " + std::to_string(i) + " of a busy log\n";
    lines.resize(256u << 20);
    return lines;
  }();
  return s;
}

// A run of the workspace's log and offset file from a directory of its own, so that runs at the
// same time keep their output apart.
Result run_from(const Workspace& w, const std::string& dir, Spawn how = {}) {
  std::filesystem::create_directories(w.path(dir) / "run");
  how.args = {"-l", w.path("log").string(), "-o", w.path("offset.log").string()};
  how.cwd = w.path(dir) / "run";
  return spawn(how);
}

// Started together, with and without a record: one prints what the other has not, and together
// they print the log exactly once.
TEST(TwoRuns, PrintEveryByteOnce) {
  const std::string& k_big = big_log();
  const auto k_big_size = static_cast<std::int64_t>(k_big.size());
  for (bool first_run : {true, false}) {
    SCOPED_TRACE(first_run ? "no offset file yet" : "an offset file at the start");
    Workspace w;
    w.write("log", k_big);
    if (!first_run) w.write("offset.log", w.record({"log", 0, 0}));
    Result one, two;
    std::thread other([&] { one = run_from(w, "one"); });
    two = run_from(w, "two");
    other.join();
    EXPECT_EQ(one.status, 0);
    EXPECT_EQ(two.status, 0);
    EXPECT_EQ(one.err + two.err, "");
    EXPECT_TRUE(one.out + two.out == k_big || two.out + one.out == k_big)
        << one.out.size() << " and " << two.out.size() << " bytes printed of " << k_big.size();
    EXPECT_EQ(w.read("offset.log"), w.record({"log", k_big_size, k_big_size}));
  }
}

// A run killed while it holds the offset file (its reader stalls it) does not hold up the next,
// which prints the log from the record the killed one never replaced.
TEST(KilledRun, NextRunGoesOn) {
  const std::string& k_big = big_log();
  const auto k_big_size = static_cast<std::int64_t>(k_big.size());
  for (bool first_run : {true, false}) {
    SCOPED_TRACE(first_run ? "no offset file yet" : "an offset file at the start");
    Workspace w;
    w.write("log", k_big);
    if (!first_run) w.write("offset.log", w.record({"log", 0, 0}));
    std::string before = w.read("offset.log");
    auto stall = [](const std::string&) {
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
      return true;
    };
    Result killed = run_from(w, "killed", {.stdout_kind = Stdout::pipe, .on_output = stall,
                                           .kill_after = std::chrono::milliseconds(500)});
    EXPECT_EQ(killed.status, k_status_sigkill);
    EXPECT_EQ(w.read("offset.log"), before);
    Result next = run_from(w, "next");
    EXPECT_EQ(next.status, 0);
    EXPECT_TRUE(next.out == k_big) << next.out.size() << " bytes printed of " << k_big.size();
    EXPECT_EQ(w.read("offset.log"), w.record({"log", k_big_size, k_big_size}));
  }
}

}  // namespace
}  // namespace skerrow::test
