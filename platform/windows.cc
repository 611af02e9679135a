// The Windows console implementation of the platform calls, on the C runtime's own calls.
#include <fcntl.h>
#include <io.h>
#include <process.h>
#include <sys/stat.h>
#include <windows.h>

#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/platform.h"

namespace skerrow {
namespace {

constexpr int k_binary_mode = 0x8000;  // _O_BINARY, the value _setmode is given
constexpr int k_record_mode = 0660;    // only its owner-write bit means something here
constexpr unsigned long k_pipe_being_closed = 232;  // ERROR_NO_DATA

constexpr std::int64_t k_1601_to_1970 = 116444736000000000;  // in FILETIME's 100 ns steps

// A FILETIME, in 100 ns steps since 1601, as nanoseconds since 1970.
std::int64_t nanoseconds(const FILETIME& t) {
  std::int64_t steps = (static_cast<std::int64_t>(t.dwHighDateTime) << 32) | t.dwLowDateTime;
  return (steps - k_1601_to_1970) * 100;
}

// The runtime's status holds whole seconds; the system keeps when a file was made and last
// written to 100 ns, which tells apart what a fast rotation does within one second.
void take_times(FileStatus& s, const FILETIME& made, const FILETIME& written) {
  s.birth_ns = sane_birth_ns(nanoseconds(made));
  s.mtime_ns = nanoseconds(written);
}

// A file's identity, the volume serial number and file index, where the system gives them for
// an open handle (a file on a disk); the index is 0 where it does not.
void take_identity(FileStatus& s, HANDLE handle) {
  BY_HANDLE_FILE_INFORMATION info;
  if (GetFileType(handle) != FILE_TYPE_DISK || !GetFileInformationByHandle(handle, &info)) return;
  s.device = info.dwVolumeSerialNumber;
  s.inode = (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
}

FileStatus from_stat(const struct _stati64& st) {
  FileStatus s;
  s.ok = true;
  s.size = st.st_size;
  s.mtime = st.st_mtime;
  s.mtime_ns = static_cast<std::int64_t>(st.st_mtime) * 1000000000;
  s.regular = (st.st_mode & _S_IFMT) == _S_IFREG;
  s.directory = (st.st_mode & _S_IFMT) == _S_IFDIR;
  s.character_device = (st.st_mode & _S_IFMT) == _S_IFCHR;
  return s;
}

FileStatus failed_status() {
  FileStatus s;
  s.error = errno;
  return s;
}

// The system's reasons for a name that leads to nothing.
bool missing(DWORD error) { return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND; }

unsigned int capped(std::size_t n) { return n > INT_MAX ? INT_MAX : static_cast<unsigned int>(n); }

// A file of the offset file's own name beside it, which no other run uses at the same time;
// `attempt` counts the names found taken.
std::string beside(const std::string& path, int attempt) {
  return path + ".new-" + std::to_string(_getpid()) + "-" + std::to_string(attempt);
}

// The errno of a failed system call, as the runtime gives it for the calls skerrow makes.
int error_number(DWORD error) {
  switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_NAME:
    case ERROR_FILENAME_EXCED_RANGE: return ENOENT;
    case ERROR_ALREADY_EXISTS:
    case ERROR_FILE_EXISTS: return EEXIST;
    case ERROR_DISK_FULL: return ENOSPC;
    default: return EACCES;
  }
}

// A name for the mutex of one offset file: its full path name, without regard to case as the file
// system has it, reduced to a hash that fits a mutex name and holds no backslash.
std::string mutex_name(const char* full_path) {
  std::uint64_t hash = 14695981039346656037u;  // FNV-1a
  for (const char* c = full_path; *c; ++c) {
    hash ^= static_cast<unsigned char>(std::toupper(static_cast<unsigned char>(*c)));
    hash *= 1099511628211u;
  }
  char digits[17];
  std::snprintf(digits, sizeof digits, "%016llx", static_cast<unsigned long long>(hash));
  return std::string("skerrow-offset-file-") + digits;
}

}  // namespace

void prepare_standard_streams() {
  _setmode(k_stdout, k_binary_mode);
  // A standard descriptor without a handle gets the null device, read-only for standard output
  // so that every write to it fails as a closed one would. msvcrt answers -1 for such a
  // descriptor rather than calling an invalid-parameter handler.
  for (int fd = 0; fd <= 2; ++fd) {
    if (_get_osfhandle(fd) != -1) continue;
    int got = _open("NUL", fd == k_stderr ? _O_WRONLY : _O_RDONLY);
    if (got != -1 && got != fd) {
      _dup2(got, fd);
      _close(got);
    }
  }
}

void fail_writes_past_size_limit() {}

int open_for_reading(const std::string& path) {
  return _open(path.c_str(), _O_RDONLY | _O_BINARY | _O_NOINHERIT);
}

int open_log(const std::string& path, RefusedLink&) { return open_for_reading(path); }

// Opened without following a reparse point, which is then seen on the open handle itself, and
// sharing everything, as the runtime's own open does, so that a rolled log can still be renamed.
// A directory does not open this way (it would need backup semantics); the access it is denied
// is told from other refusals by the name's attributes, a reparse point's before a directory's.
int open_no_link(const std::string& path, bool for_update) {
  DWORD access = GENERIC_READ | (for_update ? GENERIC_WRITE : 0);
  HANDLE handle = CreateFileA(path.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                              nullptr, OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    DWORD error = GetLastError();
    DWORD attributes = error == ERROR_ACCESS_DENIED ? GetFileAttributesA(path.c_str()) : INVALID_FILE_ATTRIBUTES;
    if (attributes == INVALID_FILE_ATTRIBUTES) errno = error_number(error);
    else if (attributes & FILE_ATTRIBUTE_REPARSE_POINT) errno = ELOOP;
    else if (attributes & FILE_ATTRIBUTE_DIRECTORY) errno = EISDIR;
    else errno = error_number(error);
    return -1;
  }
  BY_HANDLE_FILE_INFORMATION info;
  if (GetFileInformationByHandle(handle, &info) && (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
    CloseHandle(handle);
    errno = ELOOP;
    return -1;
  }
  int fd = _open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_BINARY | (for_update ? _O_RDWR : _O_RDONLY));
  if (fd == -1) CloseHandle(handle);
  return fd;
}

// A mutex rather than a lock on the file: it holds for a file that does not exist yet, and one
// that its holder abandoned by dying is handed to the next waiter.
struct Hold {
  HANDLE mutex;
};

Hold* hold_offset_file(const std::string& path, int, int wait_ms) {
  char full[_MAX_PATH];
  if (!_fullpath(full, path.c_str(), sizeof full)) return nullptr;
  // Every session's runs see a global name; a user without the right to make one shares a
  // session's.
  std::string name = mutex_name(full);
  HANDLE mutex = CreateMutexA(nullptr, FALSE, ("Global\\" + name).c_str());
  if (!mutex) mutex = CreateMutexA(nullptr, FALSE, name.c_str());
  if (!mutex) return nullptr;
  DWORD waited = WaitForSingleObject(mutex, static_cast<DWORD>(wait_ms));
  if (waited != WAIT_OBJECT_0 && waited != WAIT_ABANDONED) {
    CloseHandle(mutex);
    errno = waited == WAIT_TIMEOUT ? ETIMEDOUT : EACCES;
    return nullptr;
  }
  return new Hold{mutex};
}

void let_go(Hold* hold) {
  if (!hold) return;
  ReleaseMutex(hold->mutex);
  CloseHandle(hold->mutex);
  delete hold;
}

// File times come from the system time, at its tick.
std::int64_t time_of_new_file(const std::string&) {
  FILETIME now;
  GetSystemTimeAsFileTime(&now);
  return nanoseconds(now);
}

bool set_modified_time(int fd, std::int64_t ns) {
  std::int64_t steps = ns / 100 + k_1601_to_1970;
  FILETIME written{static_cast<DWORD>(steps & 0xFFFFFFFF), static_cast<DWORD>(steps >> 32)};
  if (SetFileTime(reinterpret_cast<HANDLE>(_get_osfhandle(fd)), nullptr, nullptr, &written)) return true;
  errno = error_number(GetLastError());
  return false;
}

bool sync_file(int fd, bool) {
  auto handle = reinterpret_cast<HANDLE>(_get_osfhandle(fd));
  if (FlushFileBuffers(handle)) return true;
  errno = error_number(GetLastError());
  return false;
}

// Writes all of `bytes` to a new file and makes them durable. Returns 0 or the errno.
int fill(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    int put = _write(fd, bytes.data(), capped(bytes.size()));
    if (put <= 0) return put == 0 ? EIO : errno;
    bytes.remove_prefix(static_cast<std::size_t>(put));
  }
  return sync_file(fd, true) ? 0 : errno;
}

// Opens a new file of its own name beside `path`, made where nothing was, for reading and
// writing and sharing everything, so that it can be moved while open. Returns -1 with errno.
int open_beside(const std::string& path, std::string& name) {
  for (int attempt = 0; attempt < 100; ++attempt) {
    name = beside(path, attempt);
    HANDLE handle = CreateFileA(name.c_str(), GENERIC_READ | GENERIC_WRITE,
                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, CREATE_NEW,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle != INVALID_HANDLE_VALUE) {
      int fd = _open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_BINARY | _O_RDWR);
      if (fd == -1) CloseHandle(handle);
      return fd;
    }
    DWORD error = GetLastError();
    if (error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS) {
      errno = error_number(error);
      return -1;
    }
  }
  errno = EAGAIN;  // names planted beside it, one after another
  return -1;
}

bool may_make_file_beside(const std::string& path) {
  std::size_t separator = path.find_last_of("\\/");
  std::string dir = separator == std::string::npos ? "." : path.substr(0, separator + 1);
  DWORD attributes = GetFileAttributesA(dir.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    errno = error_number(GetLastError());
    return false;
  }
  if (attributes & FILE_ATTRIBUTE_DIRECTORY) return true;
  errno = ENOTDIR;
  return false;
}

// The name is held first, as every run holds it, so that no other run opens the file before it
// is whole. The file beside it is filled, made durable and given its mode, then moved to the name
// by a move that never replaces and returns once the move is on the disk. A run stopped before
// the move leaves that file behind, never an empty or torn offset file.
int create_filled(const std::string& path, std::string_view bytes, int wait_ms, MadeFile& made) {
  made = {};
  Hold* hold = hold_offset_file(path, -1, wait_ms);
  if (!hold && errno == ETIMEDOUT) return ETIMEDOUT;
  std::string filling;
  int fd = open_beside(path, filling);
  int error = fd == -1 ? errno : fill(fd, bytes);
  made.opened = fd != -1;
  if (error == 0 && _chmod(filling.c_str(), k_record_mode) != 0) error = errno;
  if (error == 0 && !MoveFileExA(filling.c_str(), path.c_str(), MOVEFILE_WRITE_THROUGH))
    error = error_number(GetLastError());
  if (error != 0) {
    if (fd != -1) {
      _close(fd);
      _unlink(filling.c_str());
    }
    let_go(hold);
    return error;
  }
  made.fd = fd;
  made.hold = hold;
  return 0;
}

bool close_file(int fd) { return _close(fd) == 0; }

FileStatus status_of(int fd) {
  struct _stati64 st;
  if (_fstati64(fd, &st) != 0) return failed_status();
  FileStatus s = from_stat(st);
  FILETIME made, written;
  auto handle = reinterpret_cast<HANDLE>(_get_osfhandle(fd));
  if (s.regular && GetFileTime(handle, &made, nullptr, &written)) take_times(s, made, written);
  take_identity(s, handle);
  return s;
}

FileStatus status_of_name(const std::string& path) {
  struct _stati64 st;
  if (_stati64(path.c_str(), &st) != 0) return failed_status();
  FileStatus s = from_stat(st);
  WIN32_FILE_ATTRIBUTE_DATA data;
  if (GetFileAttributesExA(path.c_str(), GetFileExInfoStandard, &data))
    take_times(s, data.ftCreationTime, data.ftLastWriteTime);
  // Opened for its attributes only, sharing everything, directories too.
  HANDLE handle = CreateFileA(path.c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                              nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (handle != INVALID_HANDLE_VALUE) {
    take_identity(s, handle);
    CloseHandle(handle);
  }
  return s;
}

bool is_same_file(const FileStatus& log, const std::string& log_path, const FileStatus& entry,
                  const std::string& entry_path) {
  if (log.inode && entry.inode) return log.device == entry.device && log.inode == entry.inode;
  // File names are compared without regard to case, as the file system does.
  char log_full[_MAX_PATH], entry_full[_MAX_PATH];
  return !log_path.empty() && _fullpath(log_full, log_path.c_str(), sizeof log_full) &&
         _fullpath(entry_full, entry_path.c_str(), sizeof entry_full) &&
         _stricmp(log_full, entry_full) == 0;
}

bool same_regular_file(int a, int b) {
  auto one = reinterpret_cast<HANDLE>(_get_osfhandle(a)), other = reinterpret_cast<HANDLE>(_get_osfhandle(b));
  BY_HANDLE_FILE_INFORMATION x, y;
  return GetFileType(one) == FILE_TYPE_DISK && GetFileType(other) == FILE_TYPE_DISK &&
         GetFileInformationByHandle(one, &x) && GetFileInformationByHandle(other, &y) &&
         !(x.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) && x.dwVolumeSerialNumber == y.dwVolumeSerialNumber &&
         x.nFileIndexHigh == y.nFileIndexHigh && x.nFileIndexLow == y.nFileIndexLow;
}

std::int64_t read_some(int fd, char* data, std::size_t n) { return _read(fd, data, capped(n)); }

std::int64_t write_some(int fd, const char* data, std::size_t n) {
  int put = _write(fd, data, capped(n));
  // The runtime has no reason of its own for a pipe whose reader has gone before the write began
  // (ERROR_NO_DATA, "the pipe is being closed"): it is the broken pipe it is when the reader goes
  // during the write.
  if (put == -1 && errno == EINVAL && _doserrno == k_pipe_being_closed) errno = EPIPE;
  return put;
}

bool seek_to(int fd, std::int64_t offset) { return _lseeki64(fd, offset, SEEK_SET) == offset; }

// The runtime has no call that copies between descriptors: the buffered loop does it all.
std::int64_t fast_copy(int, int, std::int64_t) { return -1; }

bool set_record_mode(int fd, const std::string& path) {
  // An open file's mode cannot be set through its descriptor here; its name is the way.
  FileStatus status = status_of(fd);
  return status.ok && (!status.regular || _chmod(path.c_str(), k_record_mode) == 0);
}

bool cut_to(int fd, std::int64_t length) {
  FileStatus status = status_of(fd);
  return status.ok && (!status.regular || _chsize_s(fd, length) == 0);
}

std::string error_text(int error) { return std::strerror(error); }

struct Directory {
  std::string path;
  intptr_t handle;
  struct _finddata_t found;
  bool first_pending;  // _findfirst already holds the first entry
};

Directory* open_directory(const std::string& path) {
  if (path.empty()) {
    errno = ENOENT;
    return nullptr;
  }
  // Matching every name inside fails for a missing directory and for what is not one.
  char last = path.back();
  std::string pattern = path + (last == '\\' || last == '/' ? "*" : "\\*");
  auto* dir = new Directory{path, -1, {}, true};
  dir->handle = _findfirst(pattern.c_str(), &dir->found);
  if (dir->handle == -1) {
    delete dir;
    return nullptr;
  }
  return dir;
}

const char* next_entry(Directory* dir) {
  if (dir->first_pending) {
    dir->first_pending = false;
    return dir->found.name;
  }
  return _findnext(dir->handle, &dir->found) == 0 ? dir->found.name : nullptr;
}

// The attributes describe the entry itself; only what is no reparse point has its status taken.
FileStatus entry_status(Directory* dir, const char* name) {
  std::string path = dir->path + '\\' + name;
  WIN32_FILE_ATTRIBUTE_DATA data;
  if (!GetFileAttributesExA(path.c_str(), GetFileExInfoStandard, &data)) {
    errno = missing(GetLastError()) ? ENOENT : EACCES;
    return failed_status();
  }
  if (data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) {
    FileStatus link;
    link.ok = true;
    return link;
  }
  return status_of_name(path);
}

FileStatus directory_status(Directory* dir) { return status_of_name(dir->path); }

int open_entry(Directory* dir, const char* name) { return open_no_link(dir->path + '\\' + name, false); }

void close_directory(Directory* dir) {
  _findclose(dir->handle);
  delete dir;
}

// The runtime reports a file or a path that is not there as ENOENT; links do not loop here.
bool entry_vanished(int error) { return error == ENOENT; }

}  // namespace skerrow
