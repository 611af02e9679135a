#include "engine/offset_file.h"

#include <algorithm>
#include <cerrno>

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

void set_mode(int fd, const std::string& path) {
  if (!set_record_mode(fd, path))
    fail(k_status_offset_file, line("ERROR", 725, "Cannot set permissions on file ", path));
}

// A regular file longer than any record, or the log under another name, is some other file.
void check_is_offset_file(int fd, const std::string& path, const std::string& log_path,
                          const FileStatus& log_status) {
  FileStatus status = status_of(fd);
  if (!status.ok) return;
  if ((status.regular && status.size > platform.record.length) ||
      is_same_file(log_status, log_path, status, path))
    fail(k_status_data, line("ERROR", 737, "File ", path, " is not an offset file; it was left alone.\n"));
}

// Makes sure that the record can be written after the copy: an existing file is opened for
// update, held and given its mode; a missing one must be one that can be made.
void prepare_rewrite(OffsetFile& file, bool exists) {
  if (!exists) {
    if (!can_create(file.path)) cannot_create(file.path);
    return;
  }
  file.update_fd = open_for_update(file.path, false);
  if (file.update_fd == -1) cannot_create(file.path);
  file.file_hold = hold_offset_file(file.path, file.update_fd);
  set_mode(file.update_fd, file.path);
}

}  // namespace

OffsetFile::~OffsetFile() {
  if (update_fd != -1) close_file(update_fd);
  let_go(file_hold);
  let_go(directory_hold);
}

bool open_offset_file(OffsetFile& file, const std::string& log_path, const FileStatus& log_status,
                      bool for_update, OffsetRecord& record) {
  int fd = open_for_reading(file.path);
  if (fd == -1 && for_update) {
    // A run making it now holds the directory: once it is done, its record is read.
    file.directory_hold = hold_offset_file(file.path, -1);
    fd = open_for_reading(file.path);
  }
  if (fd == -1) {
    if (for_update) prepare_rewrite(file, false);
    return false;
  }
  Source reading(fd);
  check_is_offset_file(fd, file.path, log_path, log_status);
  if (for_update) prepare_rewrite(file, true);
  StoredRecord& stored = file.stored;
  stored.length = read_full(fd, reinterpret_cast<char*>(stored.bytes.data()),
                            static_cast<std::size_t>(platform.record.length));
  record = decode_record(stored.bytes.data(), stored.length, platform.record);
  file.status = status_of(fd);
  stored.written_ns = file.status.mtime_ns;
  return true;
}

void write_offset_file(OffsetFile& offset_file, const OffsetRecord& record) {
  const std::string& path = offset_file.path;
  RecordBytes bytes = encode_record(record, platform.record);
  auto length = static_cast<std::size_t>(platform.record.length);
  int fd = offset_file.update_fd;
  offset_file.update_fd = -1;
  bool made_here = fd == -1;
  if (made_here) {
    // A new offset file is made whole before its name appears, where the system can do that.
    int error = create_filled(path, {chars(bytes), length});
    if (error == 0) return;
    if (error > 0) fail_to_write(path, error);
    fd = open_for_update(path, true);
    if (fd == -1) cannot_create(path);
  }
  Source file(fd);
  if (made_here) set_mode(fd, path);
  bool written = put_record(fd, bytes, length, offset_file.stored) &&
                 cut_to(fd, platform.record.length);
  int error = errno;
  file.fd = -1;
  if (!close_file(fd) && written) {
    written = false;
    error = errno;
  }
  if (!written) fail_to_write(path, error);
}

}  // namespace skerrow
