// Nothing that was not delivered is recorded as delivered, and the offset file is never emptied.
#include <sys/stat.h>
#include <unistd.h>

#include "harness.h"

namespace skerrow::test {
namespace {

using test::PrintTo;  // shows the rows below by their names

const std::string k_log = "one\ntwo\nthree\n";
const char* const k_no_limits = "a Windows process gets no file size limit";

struct OutputFault {
  const char* name;
  Spawn how;
  std::string reason;
  const char* windows_lacks = nullptr;  // why the fault cannot be made there
};

const std::vector<OutputFault> k_output_faults = {
    {"full_disk", {.stdout_kind = Stdout::path, .stdout_path = full_device() ? full_device() : ""},
     "No space left on device", lacks_full_device()},
    {"closed", {.stdout_kind = Stdout::closed}, "Bad file descriptor"},
    {"reader_gone", {.stdout_kind = Stdout::pipe_without_reader, .ignore_sigpipe = true}, "Broken pipe"},
};

class OutputFails : public testing::TestWithParam<OutputFault> {
 protected:
  void SetUp() override {
    if (on_windows() && GetParam().windows_lacks) GTEST_SKIP() << GetParam().windows_lacks;
  }
};

// The log's bytes, plain, in a test run and from a rolled log: a failed write ends the run with
// ERROR 731 and leaves the record as it was; a first run leaves the record of where it started,
// which it made before it printed.
TEST_P(OutputFails, RecordStaysAsItWas) {
  const OutputFault& f = GetParam();
  struct Run {
    std::vector<std::string> args;
    bool record_before;
  };
  for (const Run& run : {Run{{"log"}, false}, Run{{"log"}, true}, Run{{"-t", "-l", "log"}, true},
                         Run{{"-l", "log", "-r", "1"}, true}}) {
    SCOPED_TRACE(run.args.front() + (run.record_before ? " with record" : " first run"));
    Workspace w;
    w.write("log", k_log);
    if (run.record_before) w.write("offset.log", w.record({"log", 4, 4}));
    std::string before = w.read("offset.log");
    Result r = w.run(run.args, f.how);
    EXPECT_EQ(r.err, "ERROR 731 - Cannot write to standard output: " + f.reason + "\n");
    EXPECT_EQ(r.status, 74);
    EXPECT_EQ(w.read("offset.log"), run.record_before ? before : w.record({"log", 0, 0}));
  }
}

TEST_P(OutputFails, RolledLogToo) {
  const OutputFault& f = GetParam();
  Workspace w;
  w.write("log", "");
  w.write("log.1", k_log);
  w.write("offset.log", w.record({"log.1", 4, 14}));
  std::string before = w.read("offset.log");
  Result r = w.run({"log"}, f.how);
  EXPECT_EQ(r.err, "ERROR 731 - Cannot write to standard output: " + f.reason + "\n");
  EXPECT_EQ(r.status, 74);
  EXPECT_EQ(w.read("offset.log"), before);
}

// --help and --version end with success, so their output is checked like the log's.
TEST_P(OutputFails, LongHelpAndVersionToo) {
  for (const char* option : {"--help", "--version"}) {
    SCOPED_TRACE(option);
    Workspace w;
    Result r = w.run({option}, GetParam().how);
    EXPECT_EQ(r.err, "ERROR 731 - Cannot write to standard output: " + GetParam().reason + "\n");
    EXPECT_EQ(r.status, 74);
  }
}

TEST_P(OutputFails, NothingToWriteIsNoFailure) {
  const OutputFault& f = GetParam();
  Workspace w;
  w.write("log", k_log);
  Result r = w.run({"-s", "-l", "log"}, f.how);
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(w.read("offset.log"), w.record({"log", 14, 14}));
}

INSTANTIATE_TEST_SUITE_P(Stdout, OutputFails, testing::ValuesIn(k_output_faults), CaseName());

// A first run has made its offset file, holding where it started, before it prints.
TEST(OutputFails, ReaderGoneWithSigpipeKillsBeforeRecording) {
  if (on_windows()) GTEST_SKIP() << "no signals on Windows: a broken pipe is only a failed write";
  Workspace w;
  w.write("log", k_log);
  Result r = w.run({"log"}, {.stdout_kind = Stdout::pipe_without_reader});
  EXPECT_EQ(r.status, k_status_sigpipe);
  EXPECT_EQ(w.read("offset.log"), w.record({"log", 0, 0}));
}

TEST(OffsetFileFails, FullDisk) {
  if (!full_device()) GTEST_SKIP() << lacks_full_device();
  Workspace w;
  w.write("log", k_log);
  Result r = w.run({"log", full_device()});
  EXPECT_EQ(r.out, k_log);
  EXPECT_EQ(r.err, "ERROR 735 - Cannot write offset file " + std::string(full_device()) + ": No space left on device\n");
  EXPECT_EQ(r.status, 74);
}

// A file size limit below the record's length: the write is cut short and the previous record
// is put back, so the file holds the old record, never a torn one.
TEST(OffsetFileFails, FileSizeLimitKeepsPreviousRecord) {
  if (on_windows()) GTEST_SKIP() << k_no_limits;
  std::uint64_t longest_cut = record_bytes(0, 0, 0).size() - 1;
  for (std::uint64_t limit : {std::uint64_t{1}, std::uint64_t{10}, longest_cut}) {
    SCOPED_TRACE(limit);
    Workspace w;
    w.write("log", k_log);
    w.write("offset.log", w.record({"log", 4, 4}));
    std::string before = w.read("offset.log");
    Result r = w.run({"log"}, {.stdout_kind = Stdout::pipe, .file_size_limit = limit});
    EXPECT_EQ(r.out, "two\nthree\n");
    EXPECT_EQ(r.err, "ERROR 735 - Cannot write offset file ./offset.log: File too large\n");
    EXPECT_EQ(r.status, 74);
    EXPECT_EQ(w.read("offset.log"), before);
  }
}

TEST(OffsetFileFails, FileSizeLimitOnFirstRunLeavesNoPartialRecord) {
  if (on_windows()) GTEST_SKIP() << k_no_limits;
  Workspace w;
  w.write("log", k_log);
  Result r = w.run({"log"}, {.stdout_kind = Stdout::pipe, .file_size_limit = 10});
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.status, 74);
  EXPECT_FALSE(w.exists("offset.log"));
}

// A procfs file opens for writing but keeps its mode even for root; it reads as an empty regular
// file, so it is refused as no offset file before its mode is ever tried, and nothing is printed.
TEST(OffsetFileFails, ProcfsFileIsNoOffsetFile) {
  if (on_windows()) GTEST_SKIP() << "no file on Windows that opens for writing but keeps its mode";
  Workspace w;
  w.write("log", k_log);
  Result r = w.run({"log", "/proc/self/comm"});
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "ERROR 737 - File /proc/self/comm is not an offset file (empty); it was left alone.\n");
  EXPECT_EQ(r.status, 65);
}

mode_t mode_of(const std::filesystem::path& p) {
  struct stat st;
  stat(p.string().c_str(), &st);
  return st.st_mode & 07777;
}

TEST(OffsetFileMode, SetOnRegularFilesOnly) {
  if (on_windows()) GTEST_SKIP() << "Windows keeps no permission bits, only a read-only flag";
  Workspace w;
  w.write("log", k_log);
  w.write("offset.log", w.record({"log", 4, 4}));
  chmod(w.path("offset.log").string().c_str(), 0604);
  mode_t null_mode = mode_of("/dev/null");
  mode_t mask = umask(077);
  Result first = w.run({"log"});
  Result second = w.run({"log", "/dev/null"});
  umask(mask);
  EXPECT_EQ(first.status, 0);
  EXPECT_EQ(mode_of(w.path("offset.log")), 0660);
  EXPECT_EQ(second.status, 0);
  EXPECT_EQ(mode_of("/dev/null"), null_mode);
}

// A new file gets 0660 whatever the creation mask (on POSIX: Windows keeps no permission bits);
// a shorter one is no offset file and is left as it is.
TEST(OffsetFileMode, NewAndShorterFiles) {
  Workspace w;
  w.write("log", k_log);
  std::string shorter = w.record({"log", 4, 4}).substr(0, 4);
  w.write("shorter", shorter);
  mode_t mask = umask(077);
  Result created = w.run({"log", "new"});
  Result refused = w.run({"log", "shorter"});
  umask(mask);
  EXPECT_EQ(created.status, 0);
  if (!on_windows()) {
    EXPECT_EQ(mode_of(w.path("new")), 0660);
  }
  EXPECT_EQ(w.read("new"), w.record({"log", 14, 14}));
  EXPECT_EQ(refused.out, "");
  EXPECT_EQ(refused.status, 65);
  EXPECT_EQ(w.read("shorter"), shorter);
}

}  // namespace
}  // namespace skerrow::test
