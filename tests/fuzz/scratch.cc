/*
 * Sets up the surroundings of an in-process run and restores them afterwards. Fixtures live both
 * on disk and in a map, so the directory can be rebuilt from memory whatever a run did to it. A
 * run's output collects in one in-memory file, to be emptied before the run and read after it,
 * while failures go to a saved copy of standard error.
 */
#include "scratch.h"

#include <fcntl.h>
#include <sanitizer/common_interface_defs.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include "engine/console.h"

namespace skerrow::fuzz {
namespace {

// Standard error as the fuzzer was started with it, where failures and sanitizer reports go.
int report_fd() {
  static int fd = [] {
    int saved = fcntl(2, F_DUPFD_CLOEXEC, 10);
    __sanitizer_set_report_fd(reinterpret_cast<void*>(static_cast<std::intptr_t>(saved)));
    return saved;
  }();
  return fd;
}

// Global because an atexit handler takes no arguments.
std::string g_scratch_path;

void remove_scratch() {
  std::error_code ignored;
  std::filesystem::remove_all(g_scratch_path, ignored);
}

void put_fixture(int dir, const std::string& name, const std::string& bytes, std::int64_t mtime) {
  int fd = openat(dir, name.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  // fchmod() is needed besides the mode given to openat(), which the umask narrows and which an
  // existing file ignores.
  if (fd == -1 || !write_all(fd, bytes) || fchmod(fd, 0644) != 0) fail("cannot write a fixture");
  timespec times[2] = {{mtime, 0}, {mtime, 0}};
  // Comes after the write, which would itself move the modification time.
  futimens(fd, times);
  close(fd);
}

}  // namespace

Scratch::Scratch() {
  // The first call fixes the copy, so it must come before any QuietStreams, or reports would go to
  // the null device. Opening the null device here too keeps it from showing up as a new descriptor
  // during a run.
  report_fd();
  null_device();
  const char* tmp = std::getenv("TMPDIR");
  std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/skerrow-fuzz-XXXXXX";
  // mkdtemp() replaces the X's in place, so `pattern` then holds the real path.
  if (!mkdtemp(pattern.data())) fail("cannot make the scratch directory");
  path_ = pattern;
  fd_ = open(path_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd_ == -1) fail("cannot open the scratch directory");
  g_scratch_path = path_;
  std::atexit(remove_scratch);
}

void Scratch::add(const std::string& name, std::string bytes, std::int64_t mtime) {
  put_fixture(fd_, name, bytes, mtime);
  fixtures_[name] = {std::move(bytes), mtime};
}

void Scratch::write(const std::string& name, const std::string& bytes) const {
  // Not entered in fixtures_, so the next reset() deletes it unless a fixture has the same name.
  put_fixture(fd_, name, bytes, 1000);
}

void Scratch::reset() {
  for (const auto& entry : std::filesystem::directory_iterator(path_)) {
    std::string name = entry.path().filename();
    if (!fixtures_.count(name)) std::filesystem::remove_all(entry.path());
  }
  for (const auto& [name, fixture] : fixtures_) put_fixture(fd_, name, fixture.bytes, fixture.mtime);
}

std::uint64_t Scratch::inode(const std::string& name) const {
  struct stat st;
  return fstatat(fd_, name.c_str(), &st, 0) == 0 ? st.st_ino : 0;
}

std::string Scratch::read(const std::string& name) const {
  std::string bytes;
  int fd = openat(fd_, name.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd == -1) return bytes;
  char chunk[4096];
  ssize_t got;
  while ((got = ::read(fd, chunk, sizeof chunk)) > 0) bytes.append(chunk, static_cast<std::size_t>(got));
  close(fd);
  return bytes;
}

bool Scratch::exists(const std::string& name) const {
  struct stat st;
  // Without following links, a dangling symbolic link still counts as existing.
  return fstatat(fd_, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
}

int output_file() {
  static int fd = memfd_create("skerrow-fuzz-out", MFD_CLOEXEC);
  return fd;
}

void empty_output() {
  // Truncating leaves the offset alone: after a run that wrote 14 bytes, the next output would
  // otherwise start behind 14 zero bytes.
  if (ftruncate(output_file(), 0) != 0 || lseek(output_file(), 0, SEEK_SET) != 0)
    fail("cannot empty the output file");
}

std::string read_output() {
  std::string bytes;
  char chunk[4096];
  ssize_t got;
  // pread() leaves alone the offset that the redirected standard output shares.
  for (off_t at = 0; (got = pread(output_file(), chunk, sizeof chunk, at)) > 0; at += got)
    bytes.append(chunk, static_cast<std::size_t>(got));
  return bytes;
}

int null_device() {
  static int fd = open("/dev/null", O_RDWR | O_CLOEXEC);
  return fd;
}

QuietStreams::QuietStreams(int out)
    : saved_out_(fcntl(1, F_DUPFD_CLOEXEC, 10)), saved_err_(fcntl(2, F_DUPFD_CLOEXEC, 10)) {
  dup2(out, 1);
  dup2(null_device(), 2);
}

QuietStreams::~QuietStreams() {
  dup2(saved_out_, 1);
  dup2(saved_err_, 2);
  close(saved_out_);
  close(saved_err_);
}

Descriptors open_descriptors() {
  Descriptors open;
  // F_GETFD fails on a descriptor that is not open.
  for (std::size_t fd = 0; fd < open.size(); ++fd) open[fd] = fcntl(static_cast<int>(fd), F_GETFD) != -1;
  return open;
}

void fail(std::string_view what) {
  std::string text = "skerrow fuzz: " + std::string(what) + "\n";
  write_all(report_fd(), text);
  std::abort();
}

bool documented_status(int status) {
  for (int s : {0, 2, 64, 65, 72, 74, 77})
    if (status == s) return true;
  return false;
}

}  // namespace skerrow::fuzz
