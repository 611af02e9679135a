// The system calls skerrow needs, behind one interface; posix.cc or windows.cc implements it.
// Every call that can fail reports the system's error number through errno.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace skerrow {

struct FileStatus {
  bool ok = false;
  int error = 0;  // errno when !ok
  // On Windows the volume serial number and the file index, where the system gives them for a
  // file on a disk; 0 elsewhere.
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  std::int64_t size = 0;
  std::int64_t mtime = 0;     // whole seconds
  std::int64_t mtime_ns = 0;  // the same, in nanoseconds since the epoch, as finely as kept
  // When the file was made, in nanoseconds; 0 where it is not kept, and where it is later than
  // now (made while the clock ran ahead), which tells nothing of when it was made.
  std::int64_t birth_ns = 0;
  std::int64_t ctime_ns = 0;  // when its status last changed, in nanoseconds; 0 where not kept
  bool regular = false;
  bool directory = false;
  bool character_device = false;  // /dev/null and its kin; Windows: NUL and the console
  bool block_device = false;
};

// Now by the system's clock, that file times come from, in nanoseconds since the epoch.
inline std::int64_t now_ns() {
  using namespace std::chrono;
  return duration_cast<nanoseconds>(system_clock::now().time_since_epoch()).count();
}

// A birth time as FileStatus keeps it: 0 for one later than now.
inline std::int64_t sane_birth_ns(std::int64_t ns) { return ns > now_ns() ? 0 : ns; }

inline constexpr int k_stdout = 1;
inline constexpr int k_stderr = 2;

// Makes the standard descriptors safe to use before anything else is opened: a closed one is
// reopened on the null device so that no file the run opens can take its number, and a closed
// standard output stays unwritable. On Windows, standard output is also switched to binary mode,
// so the log's bytes pass unchanged.
void prepare_standard_streams();

// Makes a write past the process's file size limit (ulimit -f) fail with EFBIG, as a write to a
// full disk fails, so that the run reports it, where the system would end the process without a
// word (POSIX: SIGXFSZ ignored). Windows gives a process no such limit.
void fail_writes_past_size_limit();

// Opens a file for reading without blocking on a FIFO or taking a terminal. Returns -1 on failure.
int open_for_reading(const std::string& path);
// A symbolic link on the way to the log that may not lead where it does: the link, named as the
// chain was walked, and the name the chain leads to.
struct RefusedLink {
  std::string link;
  std::string target;
};
// Opens the log as open_for_reading() does, following a symbolic link (a chain too) only where
// each link of the chain may lead to the file opened: the link is owned by root, by the user the
// run acts for, or by the owner of that file. Returns -1 on failure; when a link may not lead
// there, -1 with `refused` set to the first such link and where the chain leads. A chain that
// led elsewhere after the open than at it (a rotation meanwhile) is opened again, a few times at
// most, and is then laid at `path` itself. Windows: every name is opened as open_for_reading()
// opens it.
int open_log(const std::string& path, RefusedLink& refused);
// Opens an existing file (an offset file, a rolled log) without following a symbolic link as its last component (on
// Windows: a reparse point, a symbolic link or junction), for reading and, with `for_update`, for
// writing too, never emptying it. Returns -1 on failure: errno ELOOP for a link; EISDIR for a
// directory that does not open so; ENOENT, ENOTDIR or ENAMETOOLONG when nothing is there.
int open_no_link(const std::string& path, bool for_update);
// An exclusive hold on one offset file among all runs, which the system drops when the process
// ends, so a killed run never blocks the next.
struct Hold;

// A new offset file: open for update, and held against other runs from before it had its name.
struct MadeFile {
  int fd = -1;
  Hold* hold = nullptr;
  bool opened = false;  // a new file could be opened at all: a later failure is one of writing
};
// Makes a new file that holds `bytes` and has mode 0660 under no name or a name of its own in the
// same directory, holds it, makes its bytes durable, and only then gives it `path`, if nothing is
// there: a file or a link, dangling or not, is never replaced. Then the directory is made durable
// too. Returns 0 when done, EEXIST when the name was taken, ETIMEDOUT when another run held the
// name longer than `wait_ms` (Windows, which holds names), or the errno of another failure, with
// nothing left under `path`. A run stopped at any point, or a power cut, never leaves an empty or
// torn file there (Linux: an unnamed O_TMPFILE file and linkat, else a file of its own name and
// link(2); Windows: a file of its own name and a move that never replaces, written through).
int create_filled(const std::string& path, std::string_view bytes, int wait_ms, MadeFile& made);
// True when a file could be made beside `path` now, as far as can be told without making one:
// its directory is there and may be written to (POSIX: access(2), which a read-only file system
// fails for root too; Windows: the directory is there). False with errno otherwise.
bool may_make_file_beside(const std::string& path);
bool close_file(int fd);

FileStatus status_of(int fd);
// Status of a file or directory by name, following symbolic links.
FileStatus status_of_name(const std::string& path);
// True when the file listed under `entry_path` is the open log itself: the same device and inode
// number on POSIX; on Windows the same volume serial number and file index where both statuses
// have them, else the same full path name (never for an empty `log_path`).
bool is_same_file(const FileStatus& log, const std::string& log_path, const FileStatus& entry,
                  const std::string& entry_path);
// True when two open descriptors are one regular file: the same device and inode number on POSIX;
// on Windows the same volume serial number and file index.
bool same_regular_file(int a, int b);
// Reads at most n bytes once; -1 on error.
std::int64_t read_some(int fd, char* data, std::size_t n);
// Writes at most n bytes once, waiting while a non-blocking descriptor is full; -1 on error.
std::int64_t write_some(int fd, const char* data, std::size_t n);
bool seek_to(int fd, std::int64_t offset);

// Moves up to n bytes from `in` to `out` inside the kernel. Returns the count moved, 0 at the end
// of `in`, or -1 when the kernel cannot do it or a side failed; the caller then reads and writes.
std::int64_t fast_copy(int in, int out, std::int64_t n);

// The time that a file written now beside `path` is given, in nanoseconds since the epoch, as its
// file system stamps it (Linux: an unnamed file is made and written there and let go; Windows:
// the system time that file times come from); 0 where it cannot be told.
std::int64_t time_of_new_file(const std::string& path);
// Sets a regular file's modification time to `ns` (nanoseconds since the epoch). Fails where only
// the file's owner may (POSIX: EPERM for another user's file).
bool set_modified_time(int fd, std::int64_t ns);

// Makes what was written to a regular file durable (POSIX: fdatasync, or with `whole_status`
// fsync, which keeps its times too; Windows: FlushFileBuffers). False with errno on failure.
bool sync_file(int fd, bool whole_status);

// Waits at most `wait_ms` milliseconds until no other run holds the offset file at `path`, then
// holds it. `fd` is the file, open for update (POSIX: flock on it; Windows: a named mutex made
// from the file's full path name). Returns nullptr with errno ETIMEDOUT when another holder still
// has it after the wait; nullptr with another errno where the system gives no such hold, and the
// run then goes on alone.
Hold* hold_offset_file(const std::string& path, int fd, int wait_ms);
// Lets the hold go; a hold on the open file itself goes only when that file is closed.
void let_go(Hold* hold);

// Sets the offset file's permission bits to 0660 when it is a regular file.
bool set_record_mode(int fd, const std::string& path);
// Cuts a regular file to `length` bytes; other kinds of file are left as they are.
bool cut_to(int fd, std::int64_t length);

std::string error_text(int error);

// One pass over a directory's entries, "." and ".." included, in the system's order.
struct Directory;
Directory* open_directory(const std::string& path);
const char* next_entry(Directory* dir);  // nullptr at the end
// Status of an entry itself, never of what a symbolic link (on Windows, a reparse point) points
// to: a link is neither regular nor a directory. On Windows taken through the directory's name, a
// backslash and the entry's name.
FileStatus entry_status(Directory* dir, const char* name);
// Status of the open directory itself, taken again at each call: its modification and change times
// move with every entry made, renamed or removed.
FileStatus directory_status(Directory* dir);
// Opens an entry as open_no_link() opens it for reading, relative to the open directory where the system can.
int open_entry(Directory* dir, const char* name);
void close_directory(Directory* dir);
// True when an entry's status failed only because the entry is gone.
bool entry_vanished(int error);

}  // namespace skerrow
