// Running the built program in a fresh directory and describing what a run must leave behind.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace skerrow::test {

// The program under test and the command it runs under (an emulator), from the runner's argv.
struct Program {
  std::string path;
  std::vector<std::string> launcher;
};
const Program& program();
void set_program(Program p);

// Where the program's standard output goes.
enum class Stdout { file, pipe, closed, pipe_without_reader, path };

struct Spawn {
  std::vector<std::string> args = {};  // after the program name
  std::filesystem::path cwd = {};
  Stdout stdout_kind = Stdout::file;
  std::string stdout_path = {};        // for Stdout::path
  bool append_stdout = false;          // Stdout::path opened for appending, as `>>` opens it
  bool ignore_sigpipe = false;
  bool nonblocking_stdout = false;  // O_NONBLOCK on it, as a program sharing the pipe may leave it
  std::optional<std::uint64_t> file_size_limit = {};  // RLIMIT_FSIZE, with SIGXFSZ at its default
  std::optional<std::uint64_t> memory_limit = {};     // RLIMIT_AS
  // Windows: a file that another program holds open, sharing nothing, while this one runs.
  std::string held_without_sharing = {};
  // For Stdout::pipe: shown the output so far whenever more arrives; returning false closes the
  // reading end there, as a reader that exits early does.
  std::function<bool(const std::string&)> on_output = {};
  std::optional<std::chrono::microseconds> kill_after = {};  // then SIGKILL, if still running
  std::map<std::string, std::string> env = {};  // set in the program's environment, over the test's
};

struct Result {
  std::string out;
  std::string err;  // on Windows read back as the text stream it is: each CR LF as one LF
  int status = -1;  // exit status, or 128 + signal
};

// Statuses of runs ended by a signal (its number on Linux, on every processor). The Windows
// runner ends a run at kill_after with the same status as the POSIX one.
inline constexpr int k_status_sigkill = 128 + 9;
inline constexpr int k_status_sigpipe = 128 + 13;

Result spawn(const Spawn& how);

// A whole file's bytes; empty when it cannot be read.
std::string read_bytes(const std::filesystem::path& p);

// An offset record as the test expects it on disk, for the inode number of a file of the case.
struct Record {
  const char* inode_of;  // a file in the case's directory; nullptr: inode number 0
  std::int64_t position;
  std::int64_t size;
};

// True in the Windows console build, whose expectations differ where its platform does.
bool on_windows();

// A device on which every write fails for want of space: /dev/full, which a Windows program
// reaches under Wine as Z:\dev\full (Wine's drive Z: is the root); nullptr on Windows itself.
const char* full_device();
// Why a case that needs full_device() cannot run here; nullptr where it can.
const char* lacks_full_device();

// The text that this build's platform produces, given for each platform.
const std::string& per_platform(const std::string& linux, const std::string& solaris,
                                const std::string& windows);

// The record's bytes in this build's layout, spelled out here rather than taken from the program;
// the check goes where the layout keeps one (Linux).
std::string record_bytes(std::uint64_t inode, std::int64_t position, std::int64_t size,
                         std::uint64_t check = 0);

// The check that a record keeps of a log whose bytes before the position are `log`, spelled out
// here: 64-bit FNV-1a of the last 64 bytes at most, never 0; 0 where the layout keeps none.
std::uint64_t expected_check(const std::string& log);

// The fields of a whole record in this build's layout; nullopt for any other length or a
// conversion state that is not zero. Inode number 0 where the layout has none.
struct RecordFields {
  std::uint64_t inode;
  std::int64_t position, size;
};
std::optional<RecordFields> record_fields(const std::string& bytes);

// A gzip file of stored (uncompressed) deflate blocks, which every build's test can make.
std::string gzip_stored(const std::string& data);

// A fresh directory, removed afterwards, that a case's files live in and the program runs in.
class Workspace {
 public:
  Workspace();
  ~Workspace();
  Workspace(const Workspace&) = delete;
  Workspace& operator=(const Workspace&) = delete;

  std::filesystem::path path(const std::string& name) const { return dir_ / name; }
  const std::filesystem::path& dir() const { return dir_; }
  void write(const std::string& name, const std::string& bytes) const;
  void append(const std::string& name, const std::string& bytes) const;
  std::string read(const std::string& name) const;
  bool exists(const std::string& name) const;
  std::uint64_t inode(const std::string& name) const;
  void set_mtime(const std::string& name, std::int64_t seconds) const;
  // False where the system has no socket files.
  bool make_socket(const std::string& name) const;
  // Makes a FIFO; false where the system has none. With `held`, the workspace also holds both of
  // its ends open until it goes, so that a writer stays attached, and writes `held` into it.
  bool make_fifo(const std::string& name, const std::string& held = {});
  // True when the system keeps when a file here was made, apart from when it was changed.
  bool keeps_birth_times() const;
  // Gives a file, or a symbolic link itself, to the user `owner`; false where that cannot be done
  // here (not root, or no owners).
  bool give_to(const std::string& name, unsigned owner) const;
  // The record of a file of this workspace, as the program would write it.
  std::string record(const Record& r) const;
  Result run(std::vector<std::string> args, Spawn how = {}) const;

 private:
  std::filesystem::path root_;  // holds dir_ and the captured output, apart from the case's files
  std::filesystem::path dir_;
  std::vector<std::function<void()>> release_;  // run before the directory is removed
};

// One run in a table: the files it starts with, its arguments and every byte it must produce.
struct Case {
  const char* name;  // unique, [A-Za-z0-9_]
  std::vector<std::string> args;
  std::map<std::string, std::string> files = {};
  std::optional<Record> offset_in = {};  // written to offset_file before the run
  std::string out = {};
  std::string err = {};
  int status = 0;
  std::optional<Record> offset_out = {};  // none: the offset file is left as it was (or absent)
  std::map<std::string, std::int64_t> mtimes = {};
  std::map<std::string, std::string> links = {};  // symbolic links: name -> target
  std::vector<std::string> sockets = {};
  std::vector<std::string> dirs = {};
  std::string offset_file = "offset.log";
  // What the Windows console build prints and returns instead, where it differs.
  std::optional<std::string> windows_out = {};
  std::optional<std::string> windows_err = {};
  std::optional<int> windows_status = {};
  bool needs_inodes = false;  // the moved case, which a build without inode numbers never enters
};

// Shows a case by its name in test reports.
template <class C>
  requires requires(const C& c) { c.name; }
void PrintTo(const C& c, std::ostream* os) {
  *os << c.name;
}

// Builds the case's files, runs it and checks output, status and every file it must keep.
void run_case(const Case& c);

// The read buffer sizes every tail case also runs with: output and record never depend on it.
inline const std::vector<std::string> k_buffer_sizes = {"", "1", "7", "4096", "1048576"};

struct CaseName {
  template <class P>
  std::string operator()(const testing::TestParamInfo<P>& info) const {
    return info.param.name;
  }
};

}  // namespace skerrow::test
