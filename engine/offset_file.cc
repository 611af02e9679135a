#include "engine/offset_file.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>

#include "build_platform.h"
#include "engine/console.h"
#include "engine/copy.h"
#include "engine/exit_status.h"
#include "engine/messages.h"
#include "platform/platform.h"

namespace skerrow {
namespace {

constexpr long k_hold_wait_ms = 60000;

using Clock = std::chrono::steady_clock;

// How long a run waits for another to let the offset file go: a minute, however long another
// user keeps a hold. SKERROW_TEST_LOCK_WAIT_MS makes it shorter; it is there for the tests alone,
// which cannot wait a minute in every case.
Clock::time_point hold_deadline() {
  long wait_ms = k_hold_wait_ms;
  if (const char* given = std::getenv("SKERROW_TEST_LOCK_WAIT_MS")) {
    char* end = nullptr;
    long ms = std::strtol(given, &end, 10);
    if (*given && !*end && ms >= 0 && ms < k_hold_wait_ms) wait_ms = ms;
  }
  return Clock::now() + std::chrono::milliseconds(wait_ms);
}

// Milliseconds left until the deadline, none when it has passed.
int wait_left(Clock::time_point deadline) {
  auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
  return static_cast<int>(std::max<std::int64_t>(left, 0));
}

// Nothing is there: also under a name that no file can have.
bool is_missing(int error) { return error == ENOENT || error == ENOTDIR || error == ENAMETOOLONG; }

const char* chars(const RecordBytes& bytes) { return reinterpret_cast<const char*>(bytes.data()); }

// Writes the record; on failure returns false with errno set and the previous bytes put back.
bool put_record(int fd, const RecordBytes& bytes, std::size_t length, const StoredRecord& previous) {
  std::int64_t put = write_some(fd, chars(bytes), length);
  if (put == static_cast<std::int64_t>(length)) return true;
  // A short write leaves part of the new record over the old one; the rest's write gives the reason.
  auto done = static_cast<std::size_t>(std::max<std::int64_t>(put, 0));
  if (put >= 0 && write_all(fd, {chars(bytes) + done, length - done})) return true;
  int error = errno;
  if (done > 0 && seek_to(fd, 0)) {
    write_all(fd, {chars(previous.bytes), std::min(done, previous.length)});
    if (previous.length < done) cut_to(fd, static_cast<std::int64_t>(previous.length));
  }
  errno = error;
  return false;
}

[[noreturn]] void fail_to_write(const std::string& path, int error) {
  fail(k_status_io, line("ERROR", 735, "Cannot write offset file ", path, ": " + error_text(error) + "\n"));
}

[[noreturn]] void cannot_create(const std::string& path) {
  fail(k_status_permission,
       line("ERROR", 720, "File ", path, " cannot be created. Check your permissions.\n"));
}

// Why a file is no offset file, as ERROR 737 says it.
[[noreturn]] void not_an_offset_file(const std::string& path, const char* reason) {
  fail(k_status_data, line("ERROR", 737, "File ", path, std::string(" is not an offset file (") + reason +
                                                          "); it was left alone.\n"));
}

// What is wrong with a regular offset file of `size` bytes; nullptr when it is one record long.
const char* wrong_length(std::int64_t size) {
  if (size == 0) return "empty";
  if (size < platform.record.length) return "shorter than a record";
  if (size > platform.record.length) return "longer than a record";
  return nullptr;
}

void set_mode(int fd, const std::string& path) {
  if (!set_record_mode(fd, path))
    fail(k_status_permission, line("ERROR", 725, "Cannot set permissions on file ", path));
}

}  // namespace

void held_by_another(const std::string& path) {
  fail(k_status_held, line("ERROR", 746, "Another run holds the lock on ", path, "; nothing was printed.\n"));
}

OffsetFile::~OffsetFile() {
  if (fd != -1) close_file(fd);
  let_go(hold);
}

void take_offset_file(OffsetFile& file) {
  Clock::time_point deadline = hold_deadline();
  file.fd = open_no_link(file.path, file.for_update);
  if (file.fd == -1) {
    int error = errno;
    if (error == ELOOP) not_an_offset_file(file.path, "a symbolic link");
    // A directory opens for reading at most, on some systems not at all: refused in every mode.
    if (error == EISDIR) not_an_offset_file(file.path, "not a regular file");
    if (file.for_update && !is_missing(error)) cannot_create(file.path);
    return;
  }
  // A FIFO or a socket would make a read or the record's write wait for another process, and a
  // device that keeps what is written (a disk) would take a record over its data: neither is
  // an offset file. A character device is shared by everyone and holds no record worth guarding:
  // it is never held.
  FileStatus status = status_of(file.fd);
  if (status.ok && !status.regular && !status.character_device)
    not_an_offset_file(file.path, "not a regular file");
  if (file.for_update && file.may_change && status.regular) {
    file.hold = hold_offset_file(file.path, file.fd, wait_left(deadline));
    if (!file.hold && errno == ETIMEDOUT) held_by_another(file.path);
  }
}

bool read_offset_file(OffsetFile& file, const std::string& log_path, const FileStatus& log_status,
                      OffsetRecord& record) {
  if (file.fd == -1) return false;
  // skerrow itself never leaves a regular offset file of another length (see make_offset_file).
  FileStatus status = status_of(file.fd);
  if (status.ok && is_same_file(log_status, log_path, status, file.path))
    not_an_offset_file(file.path, "the log itself");
  if (const char* wrong = status.ok && status.regular ? wrong_length(status.size) : nullptr)
    not_an_offset_file(file.path, wrong);
  if (file.for_update && file.may_change) set_mode(file.fd, file.path);
  StoredRecord& stored = file.stored;
  stored.length = read_full(file.fd, reinterpret_cast<char*>(stored.bytes.data()),
                            static_cast<std::size_t>(platform.record.length));
  record = decode_record(stored.bytes.data(), stored.length, platform.record);
  file.status = status;
  stored.written_ns = status.mtime_ns;
  return true;
}

bool make_offset_file(OffsetFile& file, const OffsetRecord& start) {
  StoredRecord& stored = file.stored;
  stored.bytes = encode_record(start, platform.record);
  stored.length = static_cast<std::size_t>(platform.record.length);
  MadeFile made;
  int error =
      create_filled(file.path, {chars(stored.bytes), stored.length}, wait_left(hold_deadline()), made);
  if (error == EEXIST) return false;
  if (error == ETIMEDOUT) held_by_another(file.path);
  if (!made.opened) cannot_create(file.path);
  if (error != 0) fail_to_write(file.path, error);
  file.fd = made.fd;
  file.hold = made.hold;
  return true;
}

void check_can_make(const OffsetFile& file) {
  if (!may_make_file_beside(file.path)) cannot_create(file.path);
}

void write_offset_file(OffsetFile& offset_file, const OffsetRecord& record, std::int64_t printed_ns,
                       bool durable) {
  const std::string& path = offset_file.path;
  RecordBytes bytes = encode_record(record, platform.record);
  auto length = static_cast<std::size_t>(platform.record.length);
  int fd = offset_file.fd;
  offset_file.fd = -1;
  // The record was read from the start; a device that cannot be positioned is written as it is.
  seek_to(fd, 0);
  bool written = put_record(fd, bytes, length, offset_file.stored) && cut_to(fd, platform.record.length);
  bool regular = status_of(fd).regular;
  if (written && regular && printed_ns != 0) set_modified_time(fd, printed_ns);
  // Its time too: -a takes the previous run's time from it.
  if (written && durable && regular) written = sync_file(fd, true);
  int error = errno;
  if (!close_file(fd) && written) {
    written = false;
    error = errno;
  }
  if (!written) fail_to_write(path, error);
}

}  // namespace skerrow
