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

}  // namespace

bool read_offset_file(const std::string& path, OffsetRecord& record, StoredRecord& stored) {
  int fd = open_for_reading(path);
  if (fd == -1) return false;
  Source file(fd);
  stored.length = read_full(fd, reinterpret_cast<char*>(stored.bytes.data()),
                            static_cast<std::size_t>(platform.record.length));
  record = decode_record(stored.bytes.data(), stored.length, platform.record);
  stored.written_ns = status_of(fd).mtime_ns;
  return true;
}

void write_offset_file(const std::string& path, const OffsetRecord& record, const StoredRecord& previous) {
  RecordBytes bytes = encode_record(record, platform.record);
  auto length = static_cast<std::size_t>(platform.record.length);
  int fd = open_for_update(path, false);
  if (fd == -1 && errno == ENOENT) {
    // A new offset file is made whole before its name appears, where the system can do that.
    int error = create_filled(path, {chars(bytes), length});
    if (error == 0) return;
    if (error > 0) fail_to_write(path, error);
    fd = open_for_update(path, true);
  }
  if (fd == -1)
    fail(k_status_offset_file,
         line("ERROR", 720, "File ", path, " cannot be created. Check your permissions.\n"));
  Source file(fd);
  if (!set_record_mode(fd, path))
    fail(k_status_offset_file, line("ERROR", 725, "Cannot set permissions on file ", path));
  bool written = put_record(fd, bytes, length, previous) &&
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
