// What the fuzz targets need around one in-process run of the program: a scratch directory that
// starts every run with the same files, quiet standard streams, and checks that hold after it.
#pragma once

#include <bitset>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>

namespace skerrow::fuzz {

// A fresh directory under $TMPDIR (or /tmp), removed at exit. The files it is given are its
// fixtures: reset() puts back their bytes, mode and modification time and removes anything else
// a run made, so each input runs on the same directory.
class Scratch {
 public:
  Scratch();
  int fd() const { return fd_; }
  void add(const std::string& name, std::string bytes, std::int64_t mtime = 1000);
  // A file for the next run only.
  void write(const std::string& name, const std::string& bytes) const;
  void reset();
  std::uint64_t inode(const std::string& name) const;
  std::string read(const std::string& name) const;  // empty when missing
  bool exists(const std::string& name) const;

 private:
  std::string path_;
  int fd_;
  struct Fixture {
    std::string bytes;
    std::int64_t mtime;
  };
  std::map<std::string, Fixture> fixtures_;
};

// For the length of one run, standard output goes to `out` and standard error to the null
// device; sanitizer reports still reach the original standard error.
class QuietStreams {
 public:
  explicit QuietStreams(int out);
  ~QuietStreams();
  QuietStreams(const QuietStreams&) = delete;
  QuietStreams& operator=(const QuietStreams&) = delete;

 private:
  int saved_out_, saved_err_;
};

// Standard output of a run, kept in memory: opened once, emptied before each run.
int output_file();
void empty_output();
std::string read_output();

// The null device, opened once.
int null_device();

// Which of the lowest descriptors are open: a descriptor the program leaks takes one of them.
using Descriptors = std::bitset<64>;
Descriptors open_descriptors();

// Ends the process with `what` on the original standard error, so that libFuzzer keeps the input.
[[noreturn]] void fail(std::string_view what);

// True for the exit statuses the program documents.
bool documented_status(int status);

}  // namespace skerrow::fuzz
