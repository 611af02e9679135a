#include "engine/offset_file.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>

#include "build_platform.h"
#include "engine/console.h"
#include "engine/copy.h"
#include "engine/fatal.h"
#include "engine/messages.h"
#include "platform/platform.h"

namespace skerrow {
namespace {

constexpr int k_status_offset_file = 77;
constexpr int k_status_data = 65;
constexpr int k_status_held = 75;  // EX_TEMPFAIL: a later run will do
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

// Holds the offset file (`fd`) or the directory that will hold it (-1) until the deadline.
Hold* hold_until(const OffsetFile& file, int fd, Clock::time_point deadline) {
  auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
  Hold* hold = hold_offset_file(file.path, fd, static_cast<int>(std::max<std::int64_t>(left, 0)));
  if (!hold && errno == ETIMEDOUT)
    fail(k_status_held,
         line("ERROR", 746, "Another run holds the lock on ", file.path, "; nothing was printed.\n"));
  return hold;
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
  fail(k_status_offset_file,
       line("ERROR", 720, "File ", path, " cannot be created. Check your permissions.\n"));
}

[[noreturn]] void not_an_offset_file(const std::string& path) {
  fail(k_status_data, line("ERROR", 737, "File ", path, " is not an offset file; it was left alone.\n"));
}

void set_mode(int fd, const std::string& path) {
  if (!set_record_mode(fd, path))
    fail(k_status_offset_file, line("ERROR", 725, "Cannot set permissions on file ", path));
}

}  // namespace

OffsetFile::~OffsetFile() {
  if (fd != -1) close_file(fd);
  let_go(file_hold);
  let_go(directory_hold);
}

void take_offset_file(OffsetFile& file) {
  Clock::time_point deadline = hold_deadline();
  file.fd = open_no_link(file.path, file.for_update);
  if (file.fd == -1 && file.for_update && is_missing(errno)) {
    // A run making it now holds the directory: once it is done, its record is read.
    file.directory_hold = hold_until(file, -1, deadline);
    file.fd = open_no_link(file.path, true);
  }
  if (file.fd == -1) {
    int error = errno;
    if (error == ELOOP) not_an_offset_file(file.path);
    if (file.for_update && !is_missing(error)) cannot_create(file.path);
    return;
  }
  // A device is shared by everyone and holds no record worth guarding: it is never held.
  if (file.for_update && status_of(file.fd).regular) file.file_hold = hold_until(file, file.fd, deadline);
}

bool read_offset_file(OffsetFile& file, const std::string& log_path, const FileStatus& log_status,
                      OffsetRecord& record) {
  if (file.fd == -1) {
    if (file.for_update && !can_create(file.path)) cannot_create(file.path);
    return false;
  }
  // skerrow itself never leaves a regular offset file of another length (see write_offset_file).
  FileStatus status = status_of(file.fd);
  if (status.ok && ((status.regular && status.size != platform.record.length) ||
                    is_same_file(log_status, log_path, status, file.path)))
    not_an_offset_file(file.path);
  if (file.for_update) set_mode(file.fd, file.path);
  StoredRecord& stored = file.stored;
  stored.length = read_full(file.fd, reinterpret_cast<char*>(stored.bytes.data()),
                            static_cast<std::size_t>(platform.record.length));
  record = decode_record(stored.bytes.data(), stored.length, platform.record);
  file.status = status;
  stored.written_ns = status.mtime_ns;
  return true;
}

void write_offset_file(OffsetFile& offset_file, const OffsetRecord& record) {
  const std::string& path = offset_file.path;
  RecordBytes bytes = encode_record(record, platform.record);
  auto length = static_cast<std::size_t>(platform.record.length);
  int fd = offset_file.fd;
  if (fd == -1) {
    int error = create_filled(path, {chars(bytes), length});
    if (error == EEXIST) not_an_offset_file(path);
    if (error != 0) fail_to_write(path, error);
    return;
  }
  offset_file.fd = -1;
  // The record was read from the start; a device that cannot be positioned is written as it is.
  seek_to(fd, 0);
  bool written = put_record(fd, bytes, length, offset_file.stored) && cut_to(fd, platform.record.length);
  int error = errno;
  if (!close_file(fd) && written) {
    written = false;
    error = errno;
  }
  if (!written) fail_to_write(path, error);
}

}  // namespace skerrow
