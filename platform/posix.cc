// The POSIX implementation of the platform calls, Linux first.
#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <optional>
#include <cerrno>
#include <chrono>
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

void fail_writes_past_size_limit() { signal(SIGXFSZ, SIG_IGN); }

static constexpr int k_read_flags = O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;

int open_for_reading(const std::string& path) { return open(path.c_str(), k_read_flags); }

int open_no_link(const std::string& path, bool for_update) {
  return open(path.c_str(), (for_update ? (k_read_flags & ~O_RDONLY) | O_RDWR : k_read_flags) | O_NOFOLLOW);
}

bool close_file(int fd) { return close(fd) == 0; }

namespace {

enum class Chain { allowed, refused, changed };
constexpr int k_link_hops = 40;  // as many as the system follows
constexpr int k_log_opens = 3;

// The text a symbolic link holds, or nothing when it cannot be read.
std::optional<std::string> link_text(const std::string& link) {
  char text[PATH_MAX];
  ssize_t length = readlink(link.c_str(), text, sizeof text);
  if (length < 0 || static_cast<std::size_t>(length) == sizeof text) return std::nullopt;
  return std::string(text, static_cast<std::size_t>(length));
}

// Walks the links from `name` to where they lead, setting `end` to that name, and asks of each
// link whether its owner may point at `opened`, the file the open reached:
// - allowed: every link may, and the chain leads to `opened`;
// - refused: a link may not, and `refusing` is the first such link, named as walked;
// - changed: the chain leads elsewhere now, or has too many links.
// A link whose text names nothing (as /proc/self/fd/0 for a pipe) ends the chain where the
// system follows it.
Chain walk_links(std::string name, const struct stat& opened, std::string& end, std::string& refusing) {
  auto is_opened = [&](const struct stat& st) {
    return st.st_dev == opened.st_dev && st.st_ino == opened.st_ino;
  };
  auto refused_or = [&](Chain otherwise) { return refusing.empty() ? otherwise : Chain::refused; };
  for (int hop = 0; hop < k_link_hops; ++hop) {
    end = name;
    struct stat st;
    if (lstat(name.c_str(), &st) != 0) return refused_or(Chain::changed);
    if (!S_ISLNK(st.st_mode)) return refused_or(is_opened(st) ? Chain::allowed : Chain::changed);
    if (refusing.empty() && st.st_uid != 0 && st.st_uid != geteuid() && st.st_uid != opened.st_uid)
      refusing = name;
    std::optional<std::string> target = link_text(name);
    if (!target) return refused_or(Chain::changed);
    std::size_t slash = name.rfind('/');
    std::string next = (*target)[0] == '/' || slash == std::string::npos ? *target : name.substr(0, slash + 1) + *target;
    struct stat next_status;
    if (lstat(next.c_str(), &next_status) != 0) {
      end = *target;
      return refused_or(stat(name.c_str(), &st) == 0 && is_opened(st) ? Chain::allowed : Chain::changed);
    }
    name = next;
  }
  return refused_or(Chain::changed);
}

}  // namespace

int open_log(const std::string& path, RefusedLink& refused) {
  for (int attempt = 1;; ++attempt) {
    int fd = open(path.c_str(), k_read_flags | O_NOFOLLOW);
    if (fd != -1 || errno != ELOOP) return fd;
    fd = open_for_reading(path);
    if (fd == -1) return -1;
    struct stat opened;
    if (fstat(fd, &opened) != 0) return fd;  // the status fails again, and says so
    std::string end, refusing;
    Chain chain = walk_links(path, opened, end, refusing);
    if (chain == Chain::allowed) return fd;
    close(fd);
    if (chain == Chain::refused || attempt == k_log_opens) {
      // A chain that kept changing is laid at the log's own name.
      refused = {refusing.empty() ? path : refusing, end};
      errno = EPERM;
      return -1;
    }
  }
}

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
  if (st.stx_mask & STATX_BTIME)
    s.birth_ns = sane_birth_ns(st.stx_btime.tv_sec * k_ns_per_second + st.stx_btime.tv_nsec);
  s.ctime_ns = st.stx_ctime.tv_sec * k_ns_per_second + st.stx_ctime.tv_nsec;
  s.regular = S_ISREG(st.stx_mode);
  s.directory = S_ISDIR(st.stx_mode);
  s.character_device = S_ISCHR(st.stx_mode);
  s.block_device = S_ISBLK(st.stx_mode);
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
  s.ctime_ns = st.st_ctim.tv_sec * k_ns_per_second + st.st_ctim.tv_nsec;
  s.regular = S_ISREG(st.st_mode);
  s.directory = S_ISDIR(st.st_mode);
  s.character_device = S_ISCHR(st.st_mode);
  s.block_device = S_ISBLK(st.st_mode);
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

bool same_regular_file(int a, int b) {
  struct stat sa, sb;
  return fstat(a, &sa) == 0 && fstat(b, &sb) == 0 && S_ISREG(sa.st_mode) && S_ISREG(sb.st_mode) &&
         sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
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

bool may_make_file_beside(const std::string& path) {
  return access(directory_of(path).c_str(), W_OK | X_OK) == 0;
}

struct Hold {};  // the lock on the open file itself, which goes when that file is closed

// Tries the lock again and again, each pause longer, until `wait_ms` have passed; false with
// errno ETIMEDOUT when it is still taken then. A blocking flock could wait for ever.
static bool lock_within(int fd, int wait_ms) {
  using Clock = std::chrono::steady_clock;
  Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(wait_ms);
  for (int pause_ms = 1;; pause_ms = std::min(pause_ms * 2, 50)) {
    if (flock(fd, LOCK_EX | LOCK_NB) == 0) return true;
    if (errno != EWOULDBLOCK && errno != EINTR) return false;
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0) {
      errno = ETIMEDOUT;
      return false;
    }
    poll(nullptr, 0, static_cast<int>(std::min<long long>(pause_ms, left)));
  }
}

Hold* hold_offset_file(const std::string&, int fd, int wait_ms) {
  return lock_within(fd, wait_ms) ? new Hold{} : nullptr;
}

void let_go(Hold* hold) { delete hold; }

bool set_modified_time(int fd, std::int64_t ns) {
  const timespec times[2] = {
      {0, UTIME_OMIT}, {static_cast<time_t>(ns / k_ns_per_second), static_cast<long>(ns % k_ns_per_second)}};
  return futimens(fd, times) == 0;
}

bool sync_file(int fd, bool whole_status) {
  int done;
  do done = whole_status ? fsync(fd) : fdatasync(fd);
  while (done == -1 && errno == EINTR);
  // EINVAL: a file that keeps nothing to synchronise, which the system alone looks after.
  return done == 0 || errno == EINVAL;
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

// An unnamed file in the directory, which no one else can reach before it is linked; -1 with
// errno EOPNOTSUPP or EISDIR where the file system or the kernel has none.
static int unnamed_file_in(const std::string& dir) {
  return open(dir.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0660);
}

// Links an unnamed file under `path`, which fails when the name exists. Returns 0 or the errno.
static int link_unnamed(int fd, const std::string& path) {
  if (linkat(fd, "", AT_FDCWD, path.c_str(), AT_EMPTY_PATH) == 0) return 0;
  // AT_EMPTY_PATH needs a privilege that the name under /proc does not.
  std::string self = "/proc/self/fd/" + std::to_string(fd);
  return linkat(AT_FDCWD, self.c_str(), AT_FDCWD, path.c_str(), AT_SYMLINK_FOLLOW) == 0 ? 0 : errno;
}
#else
std::int64_t fast_copy(int, int, std::int64_t) { return -1; }
static int unnamed_file_in(const std::string&) {
  errno = EOPNOTSUPP;
  return -1;
}
static int link_unnamed(int, const std::string&) { return EOPNOTSUPP; }
#endif

static bool lacks_unnamed_files(int error) { return error == EOPNOTSUPP || error == EISDIR; }

// The file system's own clock, which may run ahead of the coarse clock and behind the fine one.
// Written after its status was taken, the file is stamped as finely as a file that is watched.
std::int64_t time_of_new_file(const std::string& path) {
  int fd = unnamed_file_in(directory_of(path));
  if (fd == -1) return 0;
  FileStatus status = status_of(fd);
  if (status.ok && write(fd, "", 1) == 1) status = status_of(fd);
  close(fd);
  return status.ok ? status.mtime_ns : 0;
}

// Writes all of `bytes`, gives the file its mode, makes both durable and holds the file, which no
// other run can have reached yet. Returns 0 or the errno of the failure.
static int fill(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t put = write(fd, bytes.data(), bytes.size());
    if (put == -1 && errno == EINTR) continue;
    if (put <= 0) return put == 0 ? EIO : errno;
    bytes.remove_prefix(static_cast<std::size_t>(put));
  }
  if (fchmod(fd, 0660) != 0 || !sync_file(fd, true)) return errno;
  // A file system without locks holds nothing; the run then goes on alone.
  flock(fd, LOCK_EX | LOCK_NB);
  return 0;
}

// Makes the names in the directory that holds `path` durable.
static int sync_directory_of(const std::string& path) {
  int dir = open(directory_of(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir == -1) return errno;
  int error = sync_file(dir, true) ? 0 : errno;
  close(dir);
  return error;
}

// After `error` (0 when the new file has its name), makes the name durable and hands the file,
// held, to `made`; on a failure closes it. Returns 0 or the errno.
static int hand_over(int fd, int error, const std::string& path, MadeFile& made) {
  if (error == 0) error = sync_directory_of(path);
  if (error != 0) {
    close(fd);
    return error;
  }
  made.fd = fd;
  made.hold = new Hold{};
  return 0;
}

// A file of its own name beside `path`, made where nothing was and never through a link, is
// filled and linked under `path`; link(2) fails when that name exists. Its own name goes either
// way; only a run stopped before then leaves it behind, never an empty or torn `path`.
static int create_by_own_name(const std::string& path, std::string_view bytes, MadeFile& made) {
  std::string own;
  int fd = -1;
  for (int attempt = 0; fd == -1; ++attempt) {
    if (attempt == 100) return EAGAIN;  // names planted beside it, one after another
    own = path + ".new-" + std::to_string(getpid()) + "-" + std::to_string(attempt);
    fd = open(own.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd == -1 && errno != EEXIST) return errno;
  }
  made.opened = true;
  int error = fill(fd, bytes);
  if (error == 0 && link(own.c_str(), path.c_str()) != 0) error = errno;
  unlink(own.c_str());
  return hand_over(fd, error, path, made);
}

int create_filled(const std::string& path, std::string_view bytes, int, MadeFile& made) {
  made = {};
  int fd = unnamed_file_in(directory_of(path));
  if (fd == -1) return lacks_unnamed_files(errno) ? create_by_own_name(path, bytes, made) : errno;
  made.opened = true;
  int error = fill(fd, bytes);
  if (error == 0) error = link_unnamed(fd, path);
  return hand_over(fd, error, path, made);
}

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

FileStatus directory_status(Directory* dir) { return status_of(dirfd(dir->handle)); }

int open_entry(Directory* dir, const char* name) {
  return openat(dirfd(dir->handle), name, k_read_flags | O_NOFOLLOW);
}

void close_directory(Directory* dir) {
  closedir(dir->handle);
  delete dir;
}

bool entry_vanished(int error) { return error == ENOENT; }

}  // namespace skerrow
