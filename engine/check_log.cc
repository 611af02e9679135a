#include "engine/check_log.h"

#include <cerrno>
#include <string>

#include "build_platform.h"
#include "engine/console.h"
#include "engine/copy.h"
#include "engine/fatal.h"
#include "engine/messages.h"
#include "engine/offset_record.h"
#include "engine/recover.h"
#include "platform/platform.h"

namespace skerrow {
namespace {

constexpr int k_status_log = 72;
constexpr int k_status_offset_file = 77;

// The previous run's record, or nothing when the offset file cannot be opened for reading.
bool read_offset_record(const std::string& path, OffsetRecord& record) {
  int fd = open_for_reading(path);
  if (fd == -1) return false;
  Source file(fd);
  unsigned char bytes[sizeof(RecordBytes)] = {};
  std::size_t got = 0;
  auto want = static_cast<std::size_t>(platform.record.length);
  while (got < want) {
    std::int64_t step = read_some(fd, reinterpret_cast<char*>(bytes) + got, want - got);
    if (step <= 0) break;
    got += static_cast<std::size_t>(step);
  }
  record = decode_record(bytes, got, platform.record);
  return true;
}

// Rewrites the offset file in place: the whole record in one write from offset 0, then the file
// is cut to the record's length, so it is never left empty. Not emptying it first keeps the
// previous record if anything fails.
void write_offset_record(const std::string& path, const OffsetRecord& record) {
  int fd = open_for_update(path);
  if (fd == -1)
    fail(k_status_offset_file,
         line("ERROR", 720, "File ", path, " cannot be created. Check your permissions.\n"));
  Source file(fd);
  if (!set_record_mode(fd, path))
    fail(k_status_offset_file, line("ERROR", 725, "Cannot set permissions on file ", path));
  RecordBytes bytes = encode_record(record, platform.record);
  auto length = static_cast<std::size_t>(platform.record.length);
  bool written = write_all(fd, {reinterpret_cast<const char*>(bytes.data()), length}) &&
                 cut_to(fd, platform.record.length);
  int error = errno;
  file.fd = -1;
  if (!close_file(fd) && written) {
    written = false;
    error = errno;
  }
  if (!written)
    fail(k_status_io,
         line("ERROR", 735, "Cannot write offset file ", path, ": " + error_text(error) + "\n"));
}

void say_sizes() {
  if (platform.has_inodes) say(line("Debug", 390, "file_stat.st_ino size: ", "8"));
  say(line("Debug", 391, "file_stat.st_size size: ", std::to_string(platform.size_width)));
  say(line("Debug", 392, "fpos_t size: ", std::to_string(platform.position_width)));
}

void say_size_change(std::int64_t size, std::int64_t saved_size) {
  if (size < saved_size) say("Debug 621 - smaller\n");
  else if (size > saved_size) say("Debug 622 - larger\n");
  else say("Debug 623 - same\n");
}

}  // namespace

int check_log(const RunSettings& s) {
  ReadBuffer buffer(s.read_buffer_size);
  int fd = open_for_reading(s.log_filename);
  if (fd == -1) fail(k_status_log, line("ERROR", 390, "File ", s.log_filename, " cannot be read.\n"));
  Source log(fd);
  // The status of the open log itself: a rotation between the open and a look by name would pair
  // the new log's inode number and size with the old log's bytes.
  FileStatus log_status = status_of(fd);
  if (!log_status.ok)
    fail(k_status_log, line("ERROR", 396, "Cannot get ", s.log_filename, " file size.\n"));
  if (log_status.directory)
    fail(k_status_log, line("ERROR", 390, "File ", s.log_filename, " cannot be read.\n"));
  if (s.debug) say_sizes();

  OffsetRecord record;
  if (!read_offset_record(s.offset_filename, record)) {
    record.saved_position = log.position;
    record.saved_inode = log_status.inode;
    if (s.debug) say("ERROR 425 - Assumed no offset file exists!\n");
  }
  if (s.debug) say_size_change(log_status.size, record.saved_size);

  // A log shorter than what was already read of it was truncated, whatever size was recorded.
  bool same_file = !platform.has_inodes || record.saved_inode == log_status.inode;
  bool shrunk = log_status.size < record.saved_size || log_status.size < record.saved_position;
  Rotation rotation{s, log, log_status, record, buffer};
  if (same_file && shrunk) recover_copied_log(rotation);
  else if (!same_file) recover_moved_log(rotation);

  if (s.debug) say(line("Debug", 695, "print out the current log stuff: ", s.log_filename));
  seek_source(log, record.saved_position);
  if (s.no_log_output && s.debug) say("Debug 709 - Output suppressed.\n");
  copy_to_end(log, buffer, s.no_log_output);
  record = {log_status.inode, log.position, log_status.size};
  log.close();
  if (!s.no_offset_update) write_offset_record(s.offset_filename, record);
  return 0;
}

}  // namespace skerrow
