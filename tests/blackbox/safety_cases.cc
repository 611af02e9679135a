// What a run never does to a file that is not its offset file, what a name can never do to the
// lines about it, and what runs on one offset file do to each other: one at a time, each printing
// only what the one before left, none waiting for ever, and none waiting for another's file.
#include <atomic>
#include <thread>

#ifndef _WIN32
#include <poll.h>
#include <sys/inotify.h>
#include <unistd.h>
#endif

#include "harness.h"

namespace skerrow::test {
namespace {

const std::string k_syslog = "Dec 22 07:00:01 host cron[1]: (root) CMD (run-parts)\n";  // 53 bytes
const std::string k_auth = "Dec 22 07:00:02 host sshd[2]: Accepted publickey for admin\n";

std::string not_an_offset_file(const std::string& name, const std::string& reason) {
  return "ERROR 737 - File " + name + " is not an offset file (" + reason + "); it was left alone.\n";
}
std::string refused(const std::string& reason) { return not_an_offset_file("./offset.log", reason); }
std::string refused_windows(const std::string& reason) { return not_an_offset_file(".\\offset.log", reason); }
const std::string k_is_the_log = not_an_offset_file("x.log", "the log itself"), k_link = "a symbolic link";
const std::string k_short = "shorter than a record", k_long = "longer than a record";
const std::string k_not_regular = "not a regular file";
const std::string k_cannot_open = "ERROR 720 - File ./offset.log cannot be created. Check your permissions.\n";
const std::string k_record = record_bytes(0, 0, 0);  // a record's length, whatever it holds

// Nothing printed, nothing changed on disk: the harness compares every file's bytes, through
// links too.
const std::vector<Case> k_safety_cases = {
    // Read as "tail both", as with tail: the second log would have become the offset file.
    {.name = "second_name_an_existing_log", .args = {"syslog", "auth.log"},
     .files = {{"syslog", k_syslog}, {"auth.log", k_auth}}, .err = not_an_offset_file("auth.log", k_long),
     .status = 65},
    {.name = "second_name_an_empty_log", .args = {"syslog", "auth.log"},
     .files = {{"syslog", k_syslog}, {"auth.log", ""}}, .err = not_an_offset_file("auth.log", "empty"), .status = 65},
    {.name = "offset_file_is_the_log", .args = {"-l", "x.log", "-o", "x.log"}, .files = {{"x.log", "short\n"}},
     .err = k_is_the_log, .status = 65, .offset_file = "x.log"},
    {.name = "offset_file_is_the_log_test_run", .args = {"-t", "-l", "x.log", "-o", "x.log"},
     .files = {{"x.log", "short\n"}}, .err = k_is_the_log, .status = 65, .offset_file = "x.log"},
    {.name = "offset_file_is_the_log_of_a_record_length", .args = {"-l", "x.log", "-o", "x.log"},
     .files = {{"x.log", k_record}}, .err = k_is_the_log, .status = 65, .offset_file = "x.log"},
    {.name = "offset_file_of_33_bytes", .args = {"log"}, .files = {{"log", k_syslog}, {"offset.log", std::string(33, 'r')}},
     .err = refused(k_long), .status = 65, .windows_err = refused_windows(k_long)},
    {.name = "offset_file_of_33_bytes_no_output", .args = {"-s", "-l", "log"},
     .files = {{"log", k_syslog}, {"offset.log", std::string(33, 'r')}},
     .err = refused(k_long), .status = 65, .windows_err = refused_windows(k_long)},
    // Exactly one record's length, nothing else: skerrow never leaves a shorter file.
    {.name = "offset_file_empty", .args = {"log"}, .files = {{"log", k_syslog}, {"offset.log", ""}},
     .err = refused("empty"), .status = 65, .windows_err = refused_windows("empty")},
    {.name = "offset_file_of_7_bytes", .args = {"log"}, .files = {{"log", k_syslog}, {"offset.log", "7 bytes"}},
     .err = refused(k_short), .status = 65, .windows_err = refused_windows(k_short)},
    {.name = "offset_file_one_byte_short", .args = {"-t", "-l", "log"},
     .files = {{"log", k_syslog}, {"offset.log", k_record.substr(1)}},
     .err = refused(k_short), .status = 65, .windows_err = refused_windows(k_short)},
    // A link is never followed, wherever it points; link and target stay as they are.
    {.name = "offset_file_links_to_short_file", .args = {"log"}, .files = {{"log", k_syslog}, {"shadow", "7 bytes"}},
     .err = refused(k_link), .status = 65, .links = {{"offset.log", "shadow"}}, .windows_err = refused_windows(k_link)},
    {.name = "offset_file_links_to_long_file", .args = {"log"},
     .files = {{"log", k_syslog}, {"passwd", std::string(1850, 'p')}}, .err = refused(k_link), .status = 65,
     .links = {{"offset.log", "passwd"}}, .windows_err = refused_windows(k_link)},
    {.name = "offset_file_links_to_a_record", .args = {"log"}, .files = {{"log", k_syslog}, {"record", k_record}},
     .err = refused(k_link), .status = 65, .links = {{"offset.log", "record"}}, .windows_err = refused_windows(k_link)},
    {.name = "offset_file_links_to_a_record_test_run", .args = {"-t", "-l", "log"},
     .files = {{"log", k_syslog}, {"record", k_record}}, .err = refused(k_link), .status = 65,
     .links = {{"offset.log", "record"}}, .windows_err = refused_windows(k_link)},
    // The link's target must not appear.
    {.name = "offset_file_links_to_missing_name", .args = {"log"}, .files = {{"log", k_syslog}},
     .err = refused(k_link), .status = 65, .links = {{"offset.log", "nologin"}}, .offset_file = "nologin",
     .windows_err = refused_windows(k_link)},
    {.name = "offset_file_links_to_missing_name_test_run", .args = {"-t", "-l", "log"}, .files = {{"log", k_syslog}},
     .err = refused(k_link), .status = 65, .links = {{"offset.log", "nologin"}}, .offset_file = "nologin",
     .windows_err = refused_windows(k_link)},
    // An offset file that is there but cannot be opened stops the run before the first byte.
    {.name = "offset_file_is_socket", .args = {"log"}, .files = {{"log", k_syslog}}, .err = k_cannot_open, .status = 77,
     .sockets = {"offset.log"}},
    // Only a regular file holds a record: a directory is refused in every mode, whether it opens
    // for update, for reading only or not at all.
    {.name = "offset_file_is_directory", .args = {"log"}, .files = {{"log", k_syslog}}, .err = refused(k_not_regular),
     .status = 65, .dirs = {"offset.log"}, .windows_err = refused_windows(k_not_regular)},
    {.name = "offset_file_is_directory_test_run", .args = {"-t", "-l", "log"}, .files = {{"log", k_syslog}},
     .err = refused(k_not_regular), .status = 65, .dirs = {"offset.log"}, .windows_err = refused_windows(k_not_regular)},
    {.name = "offset_file_is_directory_no_output", .args = {"-s", "-l", "log"}, .files = {{"log", k_syslog}},
     .err = refused(k_not_regular), .status = 65, .dirs = {"offset.log"}, .windows_err = refused_windows(k_not_regular)},
    {.name = "offset_file_is_directory_all_rolled", .args = {"-a", "-c", "-l", "log"}, .files = {{"log", k_syslog}},
     .err = refused(k_not_regular), .status = 65, .dirs = {"offset.log"}, .windows_err = refused_windows(k_not_regular)},
    {.name = "offset_file_is_directory_with_slash", .args = {"log", "dir/"}, .files = {{"log", k_syslog}},
     .err = not_an_offset_file("dir/", k_not_regular), .status = 65, .dirs = {"dir"}, .offset_file = "dir"},
    // A test run needs no record: one that cannot be read counts as none.
    {.name = "offset_file_is_socket_test_run", .args = {"-t", "-l", "log"}, .files = {{"log", k_syslog}}, .out = k_syslog,
     .sockets = {"offset.log"}},
    // Control bytes of names are shown escaped, so no name can end a line or forge another.
    {.name = "name_with_tab_newline_and_escape", .args = {"-b", "-l", "a\tb\nWARNING 741 - forged\033[2J\x7f"},
     .err = "Debug 259 - log_filename: a\\tb\\nWARNING 741 - forged\\033[2J\\177\n"
            "Debug 260 - offset_filename: ./offset.a\\tb\\nWARNING 741 - forged\\033[2J\\177\n"
            "Debug 261 - oldlog_dir: .\nDebug 262 - oldlog_pat: a\\tb\\nWARNING 741 - forged\\033[2J\\177\n"
            "Debug 263 - Read buffer size: 4096\n"
            "ERROR 390 - File a\\tb\\nWARNING 741 - forged\\033[2J\\177 cannot be read.\n",
     .status = 72,
     .windows_err = "Debug 259 - log_filename: a\\tb\\nWARNING 741 - forged\\033[2J\\177\n"
                    "Debug 260 - offset_filename: .\\offset.a\\tb\\nWARNING 741 - forged\\033[2J\\177\n"
                    "Debug 261 - oldlog_dir: .\nDebug 262 - oldlog_pat: a\\tb\\nWARNING 741 - forged\\033[2J\\177\n"
                    "Debug 263 - Read buffer size: 4096\n"
                    "ERROR 390 - File a\\tb\\nWARNING 741 - forged\\033[2J\\177 cannot be read.\n"},
    {.name = "argument_with_escape", .args = {"-l", "log", "x\033]0;owned\a"},
     .err = "ERROR 181 - Input parameter error, x\\033]0;owned\\007.\n", .status = 65},
    // A backslash, a byte that is not UTF-8 and a blank are shown as they are.
    {.name = "name_with_backslash_shown_as_is", .args = {"a\\b \xff"},
     .err = "ERROR 390 - File a\\b \xff cannot be read.\n", .status = 72},
};

// A rolled log that another user named: its ERROR line stays one line.
const std::string k_forging_name = "log.1\nWARNING 741 - forged line\033[2J";
const Case k_forged_rolled_name = {
    .name = "rolled_name_forges_no_line", .args = {"log"}, .files = {{"log", "new\n"}},
    .offset_in = Record{k_forging_name.c_str(), 5, 10},
    .err = "ERROR 589 - File ./log.1\\nWARNING 741 - forged line\\033[2J cannot be read.\n", .status = 72,
    .sockets = {k_forging_name}, .needs_inodes = true};

TEST(ForgedLines, RolledLogName) {
  if (on_windows()) GTEST_SKIP() << "Windows allows no control characters in names";
  run_case(k_forged_rolled_name);
}

class Safety : public testing::TestWithParam<Case> {};
TEST_P(Safety, Case) { run_case(GetParam()); }
INSTANTIATE_TEST_SUITE_P(Safety, Safety, testing::ValuesIn(k_safety_cases), CaseName());

// The first `size` bytes of numbered lines.
std::string busy_lines(std::size_t size) {
  std::string lines;
  lines.reserve(size + 64);
  for (int i = 0; lines.size() < size; ++i) lines += "line " + std::to_string(i) + " of a busy log\n";
  lines.resize(size);
  return lines;
}

// 256 MiB of them: a run copying it holds the offset file long enough for another to meet it.
// Made by the first test that asks, not when the runner starts: every test is a process of its
// own, and under an emulator the making takes seconds.
const std::string& big_log() {
  static const std::string s = busy_lines(256u << 20);
  return s;
}

// A run of the workspace's log and offset file from a directory of its own, so that runs at the
// same time keep their output apart.
Result run_from(const Workspace& w, const std::string& dir, Spawn how = {}, std::string offset_file = {}) {
  std::filesystem::create_directories(w.path(dir) / "run");
  if (offset_file.empty()) offset_file = w.path("offset.log").string();
  how.args = {"-l", w.path("log").string(), "-o", offset_file};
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
    // A first run made its offset file, holding where it started, before it printed.
    EXPECT_EQ(w.read("offset.log"), first_run ? w.record({"log", 0, 0}) : before);
    Result next = run_from(w, "next");
    EXPECT_EQ(next.status, 0);
    EXPECT_TRUE(next.out == k_big) << next.out.size() << " bytes printed of " << k_big.size();
    EXPECT_EQ(w.read("offset.log"), w.record({"log", k_big_size, k_big_size}));
  }
}

// A log of a few MiB: more than a pipe holds, so a run whose reader has stopped reading stands
// still with the offset file held, before it has printed it all.
const std::string& stalling_log() {
  static const std::string s = busy_lines(4u << 20);
  return s;
}
const std::string k_waited_for_bound = "300";  // milliseconds; the tests' own bound
// Ends a run that would wait for ever, so that the test fails rather than hangs.
constexpr std::chrono::seconds k_never_waited_so_long{30};

// A run that must wait for another that holds the offset file gives up after the bound, having
// printed and changed nothing; the holder goes on as if nothing had happened.
TEST(HeldOffsetFile, WaitEndsAfterTheBound) {
  const std::string& k_stalling = stalling_log();
  for (bool first_run : {true, false}) {
    SCOPED_TRACE(first_run ? "no offset file yet: the holder makes it first" : "an offset file at the start");
    Workspace w;
    w.write("log", k_stalling);
    if (!first_run) w.write("offset.log", w.record({"log", 0, 0}));
    std::string before = w.record({"log", 0, 0});
    std::optional<Result> waiter;
    std::string record_meanwhile;
    auto meet = [&](const std::string&) {
      if (!waiter) {
        waiter = run_from(w, "waiter", {.kill_after = k_never_waited_so_long,
                                        .env = {{"SKERROW_TEST_LOCK_WAIT_MS", k_waited_for_bound}}});
        record_meanwhile = w.read("offset.log");
      }
      return true;
    };
    Result holder = run_from(w, "holder", {.stdout_kind = Stdout::pipe, .on_output = meet});
    ASSERT_TRUE(waiter);
    EXPECT_EQ(waiter->out, "");
    EXPECT_EQ(waiter->err, "ERROR 746 - Another run holds the lock on " + w.path("offset.log").string() +
                               "; nothing was printed.\n");
    EXPECT_EQ(waiter->status, 75);
    EXPECT_EQ(record_meanwhile, before);
    EXPECT_EQ(holder.status, 0);
    EXPECT_TRUE(holder.out == k_stalling) << holder.out.size() << " bytes printed of " << k_stalling.size();
    auto size = static_cast<std::int64_t>(k_stalling.size());
    EXPECT_EQ(w.read("offset.log"), w.record({"log", size, size}));
  }
}

// A device is never held: runs on /dev/null never wait for each other.
TEST(HeldOffsetFile, NullDeviceIsNeverHeld) {
  const std::string& k_stalling = stalling_log();
  Workspace w;
  w.write("log", k_stalling);
  std::string null_device = on_windows() ? "NUL" : "/dev/null";
  std::optional<Result> other;
  auto meet = [&](const std::string&) {
    if (!other)
      other = run_from(w, "other", {.kill_after = k_never_waited_so_long,
                                    .env = {{"SKERROW_TEST_LOCK_WAIT_MS", k_waited_for_bound}}},
                       null_device);
    return true;
  };
  Result first = run_from(w, "first", {.stdout_kind = Stdout::pipe, .on_output = meet}, null_device);
  ASSERT_TRUE(other);
  EXPECT_EQ(other->status, 0);
  EXPECT_EQ(other->err, "");
  EXPECT_TRUE(other->out == k_stalling) << other->out.size() << " bytes printed of " << k_stalling.size();
  EXPECT_EQ(first.status, 0);
  EXPECT_TRUE(first.out == k_stalling) << first.out.size() << " bytes printed of " << k_stalling.size();
}

// Sees a file opened by another process after the watch began, where the system tells (inotify):
// a run that opens the offset file another holds then waits for it. Elsewhere (Windows) nothing
// tells, and it waits half a second instead.
class OpenWatch {
 public:
  explicit OpenWatch([[maybe_unused]] const std::filesystem::path& file) {
#ifndef _WIN32
    fd_ = inotify_init1(IN_CLOEXEC);
    if (fd_ != -1 && inotify_add_watch(fd_, file.c_str(), IN_OPEN) == -1) {
      close(fd_);
      fd_ = -1;
    }
    EXPECT_NE(fd_, -1) << "cannot watch " << file;
#endif
  }
  ~OpenWatch() {
#ifndef _WIN32
    if (fd_ != -1) close(fd_);
#endif
  }
  OpenWatch(const OpenWatch&) = delete;
  OpenWatch& operator=(const OpenWatch&) = delete;

  // True once the file has been opened, within `bound`.
  bool opened(std::chrono::milliseconds bound) {
#ifndef _WIN32
    pollfd ready{fd_, POLLIN, 0};
    return fd_ != -1 && poll(&ready, 1, static_cast<int>(bound.count())) == 1;
#else
    std::this_thread::sleep_for(std::min(bound, std::chrono::milliseconds(500)));
    return true;
#endif
  }

 private:
  int fd_ = -1;
};

// The log grows while one run prints it and another waits for it: the one that waited takes the
// log's size only when it has the offset file, so it finds the record of the first and prints
// nothing again, rather than taking the log for truncated and printing all of it a second time.
TEST(HeldOffsetFile, RunThatWaitedPrintsOnlyWhatIsNew) {
  const std::string& k_stalling = stalling_log();
  for (bool first_run : {true, false}) {
    SCOPED_TRACE(first_run ? "no offset file yet" : "an offset file at the start");
    Workspace w;
    w.write("log", k_stalling);
    if (!first_run) w.write("offset.log", w.record({"log", 0, 0}));
    const std::string appended = "appended while the first run printed\n";
    Result waiter;
    std::thread waiting;
    auto meet = [&](const std::string&) {
      if (!waiting.joinable()) {
        OpenWatch watch(w.path("offset.log"));
        waiting = std::thread([&] { waiter = run_from(w, "waiter"); });
        EXPECT_TRUE(watch.opened(k_never_waited_so_long)) << "the waiter never opened the offset file";
        w.append("log", appended);
      }
      return true;
    };
    Result holder = run_from(w, "holder", {.stdout_kind = Stdout::pipe, .on_output = meet});
    ASSERT_TRUE(waiting.joinable());
    waiting.join();
    std::string log = k_stalling + appended;
    EXPECT_EQ(holder.status, 0);
    EXPECT_TRUE(holder.out == log) << holder.out.size() << " bytes printed of " << log.size();
    EXPECT_EQ(waiter.status, 0);
    EXPECT_EQ(waiter.err, "");
    EXPECT_EQ(waiter.out.size(), 0u);
    auto size = static_cast<std::int64_t>(log.size());
    EXPECT_EQ(w.read("offset.log"), w.record({"log", size, size}));
  }
}

// A first run has made its offset file, holding the record of where it starts, before it prints
// its first byte, so a run stopped at any point after leaves a whole record; it then rewrites
// that file in place.
TEST(FirstRun, MakesItsOffsetFileBeforePrinting) {
  const std::string& k_stalling = stalling_log();
  Workspace w;
  w.write("log", k_stalling);
  std::optional<std::string> at_first_byte;
  std::uint64_t made_inode = 0;
  auto look = [&](const std::string&) {
    if (!at_first_byte) {
      at_first_byte = w.read("offset.log");
      made_inode = w.exists("offset.log") ? w.inode("offset.log") : 0;
    }
    return true;
  };
  Result r = w.run({"log"}, {.stdout_kind = Stdout::pipe, .on_output = look});
  ASSERT_TRUE(at_first_byte);
  EXPECT_EQ(*at_first_byte, w.record({"log", 0, 0}));
  EXPECT_EQ(r.status, 0);
  EXPECT_TRUE(r.out == k_stalling) << r.out.size() << " bytes printed of " << k_stalling.size();
  auto size = static_cast<std::int64_t>(k_stalling.size());
  EXPECT_EQ(w.read("offset.log"), w.record({"log", size, size}));
  if (!on_windows()) {
    EXPECT_EQ(w.inode("offset.log"), made_inode);
  }
}

// First runs of two offset files in one directory never wait for each other: each holds its own.
TEST(HeldOffsetFile, FirstRunsOfOtherOffsetFilesNeverWait) {
  const std::string& k_stalling = stalling_log();
  Workspace w;
  w.write("log", k_stalling);
  std::optional<Result> other;
  auto meet = [&](const std::string&) {
    if (!other)
      other = run_from(w, "other", {.kill_after = k_never_waited_so_long,
                                    .env = {{"SKERROW_TEST_LOCK_WAIT_MS", k_waited_for_bound}}},
                       w.path("other.offset").string());
    return true;
  };
  Result first = run_from(w, "first", {.stdout_kind = Stdout::pipe, .on_output = meet});
  ASSERT_TRUE(other);
  EXPECT_EQ(other->err, "");
  EXPECT_EQ(other->status, 0);
  EXPECT_TRUE(other->out == k_stalling) << other->out.size() << " bytes printed of " << k_stalling.size();
  EXPECT_EQ(first.status, 0);
  EXPECT_TRUE(first.out == k_stalling) << first.out.size() << " bytes printed of " << k_stalling.size();
  auto size = static_cast<std::int64_t>(k_stalling.size());
  EXPECT_EQ(w.read("offset.log"), w.record({"log", size, size}));
  EXPECT_EQ(w.read("other.offset"), w.record({"log", size, size}));
}

// A FIFO as the offset file is refused before anything is printed, whether or not a writer holds
// it (one that filled it would stall the record's write for ever), in a test run too: no open,
// read or write of it waits.
TEST(FifoOffsetFile, IsRefusedAtOnce) {
  struct Fifo {
    const char* what;
    std::string held;  // written by a writer that holds it; empty: none
    std::vector<std::string> args;
  };
  const std::string k_full(64u << 10, 'f');
  for (const Fifo& fifo : {Fifo{"no writer", "", {"log"}}, Fifo{"a writer that filled it", k_full, {"log"}},
                           Fifo{"a writer, a test run", k_full, {"-t", "-l", "log"}}}) {
    SCOPED_TRACE(fifo.what);
    Workspace w;
    w.write("log", k_syslog);
    if (!w.make_fifo("offset.log", fifo.held)) GTEST_SKIP() << "no FIFOs on this system";
    Result r = w.run(fifo.args, {.kill_after = k_never_waited_so_long});
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, refused(k_not_regular));
    EXPECT_EQ(r.status, 65);
  }
}

// Standard output appended to the log itself, or written over it: nothing is printed, so the
// log never feeds itself. Where a run could still feed it, a file size limit or a kill stops it.
TEST(StdoutIsTheLog, NothingIsPrinted) {
  for (bool append : {true, false}) {
    SCOPED_TRACE(append ? ">> log" : "1<> log");
    Workspace w;
    w.write("log", k_syslog);
    std::optional<std::uint64_t> limit;
    if (!on_windows()) limit = 1u << 20;
    Result r = w.run({"log"}, {.stdout_kind = Stdout::path, .stdout_path = w.path("log").string(),
                               .append_stdout = append, .file_size_limit = limit,
                               .kill_after = std::chrono::seconds(5)});
    EXPECT_EQ(r.err, "ERROR 747 - Standard output is the log log itself; nothing was printed.\n");
    EXPECT_EQ(r.status, 65);
    EXPECT_EQ(w.read("log"), k_syslog);
    EXPECT_FALSE(w.exists("offset.log"));
  }
}

}  // namespace
}  // namespace skerrow::test
