// The POSIX implementation of the platform calls, Linux first.
#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/platform.h"

#if defined(__linux__)
#include <sys/sendfile.h>
#endif

static_assert(sizeof(off_t) == 8, "large-file support is required");

namespace skerrow {

void prepare_standard_streams() {
  for (int fd = 0; fd <= 2; ++fd) {
    if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    // A read-only null device on standard output makes every write fail as a closed one would.
    int flags = fd == k_stderr ? O_WRONLY : O_RDONLY;
    int got = open("/dev/null", flags);
    if (got != -1 && got != fd) {
      dup2(got, fd);
      close(got);
    }
  }
}

static constexpr int k_read_flags = O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;

int open_for_reading(const std::string& path) { return open(path.c_str(), k_read_flags); }

int open_rolled(const std::string& path) { return open(path.c_str(), k_read_flags | O_NOFOLLOW); }

int open_for_update(const std::string& path, bool create) {
  return open(path.c_str(), O_WRONLY | (create ? O_CREAT : 0) | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0660);
}

bool close_file(int fd) { return close(fd) == 0; }

static constexpr std::int64_t k_ns_per_second = 1000000000;

static FileStatus failed_status() {
  FileStatus s;
  s.error = errno;
  return s;
}

#if defined(__linux__)
// statx, where the system has it, also tells when a file was made: the one mark that tells a new
// file from an old one whose inode number it was given.
static FileStatus status_at(int dir, const char* name, int flags) {
  struct statx st;
  if (statx(dir, name, flags, STATX_BASIC_STATS | STATX_BTIME, &st) != 0) return failed_status();
  FileStatus s;
  s.ok = true;
  s.device = static_cast<std::uint64_t>(makedev(st.stx_dev_major, st.stx_dev_minor));
  s.inode = st.stx_ino;
  s.size = static_cast<std::int64_t>(st.stx_size);
  s.mtime = st.stx_mtime.tv_sec;
  s.mtime_ns = st.stx_mtime.tv_sec * k_ns_per_second + st.stx_mtime.tv_nsec;
  if (st.stx_mask & STATX_BTIME) s.birth_ns = st.stx_btime.tv_sec * k_ns_per_second + st.stx_btime.tv_nsec;
  s.regular = S_ISREG(st.stx_mode);
  s.directory = S_ISDIR(st.stx_mode);
  return s;
}
FileStatus status_of(int fd) { return status_at(fd, "", AT_EMPTY_PATH); }
#else
static FileStatus from_stat(const struct stat& st) {
  FileStatus s;
  s.ok = true;
  s.device = static_cast<std::uint64_t>(st.st_dev);
  s.inode = static_cast<std::uint64_t>(st.st_ino);
  s.size = st.st_size;
  s.mtime = st.st_mtime;
  s.mtime_ns = st.st_mtim.tv_sec * k_ns_per_second + st.st_mtim.tv_nsec;
  s.regular = S_ISREG(st.st_mode);
  s.directory = S_ISDIR(st.st_mode);
  return s;
}

static FileStatus status_at(int dir, const char* name, int flags) {
  struct stat st;
  return fstatat(dir, name, &st, flags) == 0 ? from_stat(st) : failed_status();
}

FileStatus status_of(int fd) {
  struct stat st;
  return fstat(fd, &st) == 0 ? from_stat(st) : failed_status();
}
#endif

// Through open(), as every name the program reads is.
FileStatus status_of_name(const std::string& path) {
  int fd = open_for_reading(path);
  if (fd == -1) return failed_status();
  FileStatus s = status_of(fd);
  close(fd);
  return s;
}

bool is_same_file(const FileStatus& log, const std::string&, const FileStatus& entry,
                  const std::string&) {
  return entry.device == log.device && entry.inode == log.inode;
}

std::int64_t read_some(int fd, char* data, std::size_t n) {
  ssize_t got;
  do got = read(fd, data, n);
  while (got == -1 && errno == EINTR);
  return got;
}

std::int64_t write_some(int fd, const char* data, std::size_t n) {
  for (;;) {
    ssize_t put = write(fd, data, n);
    if (put != -1 || (errno != EINTR && errno != EAGAIN && errno != EWOULDBLOCK)) return put;
    // Whoever shared the descriptor may have left it non-blocking: wait until it takes more, as a
    // blocking one would, so that a slow reader is never taken for a failed write.
    pollfd ready{fd, POLLOUT, 0};
    if (errno != EINTR) poll(&ready, 1, -1);
  }
}

bool seek_to(int fd, std::int64_t offset) { return lseek(fd, offset, SEEK_SET) == offset; }

// The directory that holds `path`, or will.
static std::string directory_of(const std::string& path) {
  std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
}

static bool can_write_into(const std::string& dir) {
  return faccessat(AT_FDCWD, dir.c_str(), W_OK | X_OK, AT_EACCESS) == 0;
}

struct Hold {
  int directory;  // the held directory's descriptor; -1 when the file itself is held
};

Hold* hold_offset_file(const std::string& path, int fd) {
  int held = fd != -1 ? fd : open(directory_of(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (held == -1) return nullptr;
  int locked;
  do locked = flock(held, LOCK_EX);
  while (locked == -1 && errno == EINTR);
  if (locked == -1) {
    if (fd == -1) close(held);
    return nullptr;
  }
  return new Hold{fd == -1 ? held : -1};
}

void let_go(Hold* hold) {
  if (!hold) return;
  if (hold->directory != -1) close(hold->directory);
  delete hold;
}

#if defined(__linux__)
std::int64_t fast_copy(int in, int out, std::int64_t n) {
  // copy_file_range can share or clone extents between regular files; sendfile serves every
  // other destination (pipes, sockets, devices). Which one works is learned once per process.
  static bool use_copy_range = true;
  auto want = static_cast<std::size_t>(n);
  if (use_copy_range) {
    ssize_t moved = copy_file_range(in, nullptr, out, nullptr, want, 0);
    if (moved >= 0) return moved;
    if (errno != EXDEV && errno != EINVAL && errno != EOPNOTSUPP && errno != ENOSYS &&
        errno != EBADF)
      return -1;
    use_copy_range = false;
  }
  ssize_t moved;
  do moved = sendfile(out, in, nullptr, want);
  while (moved == -1 && errno == EINTR);
  return moved;
}

// An unnamed file in the same directory, filled and given its mode, then linked under the name;
// linking fails when the name exists.
int create_filled(const std::string& path, std::string_view bytes) {
  int fd = open(directory_of(path).c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0660);
  if (fd == -1) return -1;
  while (!bytes.empty()) {
    ssize_t put = write(fd, bytes.data(), bytes.size());
    if (put == -1 && errno == EINTR) continue;
    if (put <= 0) {
      int error = put == 0 ? EIO : errno;
      close(fd);
      return error;
    }
    bytes.remove_prefix(static_cast<std::size_t>(put));
  }
  // AT_EMPTY_PATH needs a privilege that the name under /proc does not.
  std::string self = "/proc/self/fd/" + std::to_string(fd);
  bool linked = fchmod(fd, 0660) == 0 &&
                (linkat(fd, "", AT_FDCWD, path.c_str(), AT_EMPTY_PATH) == 0 ||
                 linkat(AT_FDCWD, self.c_str(), AT_FDCWD, path.c_str(), AT_SYMLINK_FOLLOW) == 0);
  close(fd);
  return linked ? 0 : -1;
}

bool can_create(const std::string& path) {
  std::string dir = directory_of(path);
  int fd = open(dir.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0660);
  if (fd != -1) {
    close(fd);
    return true;
  }
  // File systems without unnamed files say so; the directory's permission is then all there is.
  return (errno == EOPNOTSUPP || errno == EISDIR) && can_write_into(dir);
}
#else
std::int64_t fast_copy(int, int, std::int64_t) { return -1; }
int create_filled(const std::string&, std::string_view) { return -1; }
bool can_create(const std::string& path) { return can_write_into(directory_of(path)); }
#endif

bool set_record_mode(int fd, const std::string&) {
  struct stat st;
  if (fstat(fd, &st) != 0) return false;
  return !S_ISREG(st.st_mode) || fchmod(fd, 0660) == 0;
}

bool cut_to(int fd, std::int64_t length) {
  struct stat st;
  if (fstat(fd, &st) != 0) return false;
  return !S_ISREG(st.st_mode) || ftruncate(fd, length) == 0;
}

std::string error_text(int error) { return std::strerror(error); }

struct Directory {
  DIR* handle;
};

Directory* open_directory(const std::string& path) {
  DIR* handle = opendir(path.c_str());
  return handle ? new Directory{handle} : nullptr;
}

const char* next_entry(Directory* dir) {
  struct dirent* entry = readdir(dir->handle);
  return entry ? entry->d_name : nullptr;
}

// Relative to the open directory: the same file as the joined path, without walking it again.
FileStatus entry_status(Directory* dir, const char* name) {
  return status_at(dirfd(dir->handle), name, AT_SYMLINK_NOFOLLOW);
}

int open_entry(Directory* dir, const char* name) {
  return openat(dirfd(dir->handle), name, k_read_flags | O_NOFOLLOW);
}

void close_directory(Directory* dir) {
  closedir(dir->handle);
  delete dir;
}

bool entry_vanished(int error) { return error == ENOENT; }

}  // namespace skerrow
