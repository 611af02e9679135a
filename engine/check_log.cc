#include "engine/check_log.h"

#include <optional>
#include <string>

#include "build_platform.h"
#include "engine/rolled/all_rolled.h"
#include "engine/console.h"
#include "engine/copy.h"
#include "engine/fatal.h"
#include "engine/log_watch.h"
#include "engine/messages.h"
#include "engine/offset_file.h"
#include "engine/rolled/recover.h"
#include "engine/rolled/tail_check.h"
#include "engine/whole_lines.h"
#include "platform/platform.h"

namespace skerrow {
namespace {

constexpr int k_status_log = 72;
constexpr int k_status_data = 65;
constexpr int k_status_permission = 77;

void say_sizes() {
  if (platform.has_inodes) say("Debug 390 - file_stat.st_ino size: 8\n");
  say("Debug 391 - file_stat.st_size size: " + std::to_string(platform.size_width) + "\n");
  say("Debug 392 - fpos_t size: " + std::to_string(platform.position_width) + "\n");
}

void say_size_change(std::int64_t size, std::int64_t saved_size) {
  if (size < saved_size) say("Debug 621 - smaller\n");
  else if (size > saved_size) say("Debug 622 - larger\n");
  else say("Debug 623 - same\n");
}

// True when the log was made after the offset file was last written, where the system keeps
// when the log was made. An offset file's time without a fraction of a second may lie anywhere in
// that second.
bool made_after(const FileStatus& log, const FileStatus& offset_file) {
  constexpr std::int64_t k_second_ns = 1000000000;
  if (!log.birth_ns || !offset_file.regular) return false;
  std::int64_t written_ns = offset_file.mtime_ns;
  if (written_ns % k_second_ns == 0) written_ns += k_second_ns - 1;
  return log.birth_ns > written_ns;
}

enum class Look { done, again };
constexpr int k_looks = 3;

// Looks at the log once, recovers what a rotation moved away, prints the log as it was looked at
// and points the record at the end of what was printed. Look::again when the log was truncated
// or written anew since the look and nothing of it was printed, where looking again prints
// nothing twice: the record points at the end of the generations printed, or nothing was
// printed at all. `all_rolled`: -a after a previous run that left a whole record, written at
// `previous_run_ns`.
Look look_and_print(Rotation& rotation, bool all_rolled, std::int64_t previous_run_ns) {
  const RunSettings& s = rotation.settings;
  Source& log = rotation.log;
  const FileStatus& log_status = rotation.log_status;
  OffsetRecord& record = rotation.record;
  const OffsetRecord looked_record = record;
  // With -a the log is looked at once: whether it was rotated and what of it is printed are
  // decided by the same bytes.
  LogWatch watch(log, log_status, s.all_rolled, record.saved_position, s.oldlog_dir);
  rotation.log_before_position = watch.bytes_before_position();
  rotation.log_first_bytes = watch.first_bytes();

  // A log shorter than what was already read of it was truncated, whatever size was recorded. A
  // log made after the previous run is a new file, whatever inode number it was given.
  bool same_file = !platform.has_inodes ||
                   (record.saved_inode == log_status.inode && !made_after(log_status, rotation.offset_status));
  bool shrunk = log_status.size < record.saved_size || log_status.size < record.saved_position;
  bool log_goes_on = true;  // false: with -c the output ended in a rolled log, the record there
  std::optional<OffsetRecord> rolled_end;  // after a copytruncate, the end of what was printed
  if (all_rolled)
    log_goes_on = recover_all_rolled(rotation, previous_run_ns, rolled_end);
  else if (same_file && shrunk) log_goes_on = recover_copied_log(rotation);
  else if (!same_file) log_goes_on = recover_moved_log(rotation);
  if (!log_goes_on) return Look::done;

  if (s.debug) say(line("Debug", 695, "print out the current log stuff: ", s.log_filename));
  watch.start_at(record.saved_position);
  if (s.no_log_output && s.debug) say("Debug 709 - Output suppressed.\n");
  // Truncated or written anew since the look (or, after a rotation, written to where it held
  // nothing then), the log holds bytes that come after a copy this look has not seen: nothing of
  // it is printed, and the record stays, or points at the end of the generations printed, for
  // the next look.
  std::int64_t start = record.saved_position;
  bool left = !watch.as_looked(rolled_end.has_value());
  bool whole = true, unchanged = true;
  if (!left && s.complete_lines) whole = watch.copy_whole_lines(rotation.buffer, s.no_log_output);
  else if (!left) unchanged = watch.copy(rotation.buffer, s.no_log_output);
  if (left || (!unchanged && log.position == start)) {
    if (!rolled_end) return record == looked_record ? Look::again : Look::done;
    // Another look finds that generation by the check: by its inode number only a generation
    // made before the previous run is taken for the one the record names.
    record = *rolled_end;
    return has_check(platform.record) ? Look::again : Look::done;
  }
  record = {log_status.inode, log.position, log_status.size};
  watch.say_if_rewritten(s.log_filename, !whole);
  // A record at the start of the log has no bytes to check, so the next run could not tell a
  // copy made after this look from one printed here: it points at the end of the last generation
  // printed instead, which the next run finds by its check, even once it is compressed.
  if (rolled_end && record.saved_position == 0 && has_check(platform.record)) {
    record = *rolled_end;
    return Look::done;
  }
  if (s.all_rolled && log_status.regular && has_check(platform.record))
    record.saved_check = tail_check(watch.bytes_before(record.saved_position));
  return Look::done;
}

// How many times a first run may find its offset file made by another before it gives way.
constexpr int k_runs = 3;

// One run from the offset file's opening to its rewrite; false, before anything is printed, when
// this first run's offset file was made by another run meanwhile.
bool run_once(const RunSettings& s, ReadBuffer& buffer) {
  // Held before the log is looked at: a run that waited for another takes the log's size after
  // that one has recorded how far it printed.
  OffsetFile offset_file(s.offset_filename, !s.no_offset_update);
  take_offset_file(offset_file);
  auto cannot_read = [&] {
    fail(k_status_log, line("ERROR", 390, "File ", s.log_filename, " cannot be read.\n"));
  };
  // A link planted by someone who may not point at the file is never followed: root would print
  // what only root may read, or a device for ever.
  RefusedLink refused;
  int fd = open_log(s.log_filename, refused);
  if (fd == -1 && !refused.link.empty())
    fail(k_status_permission, line("ERROR", 748, "", refused.link,
                                   " is a symbolic link that its owner may not point at " + name_text(refused.target) +
                                       "; nothing was printed.\n"));
  if (fd == -1) cannot_read();
  Source log(fd);
  // The status of the open log itself: a rotation between the open and a look by name would pair
  // the new log's inode number and size with the old log's bytes.
  FileStatus log_status = status_of(fd);
  if (!log_status.ok)
    fail(k_status_log, line("ERROR", 396, "Cannot get ", s.log_filename, " file size.\n"));
  if (log_status.directory) cannot_read();
  if (log_status.character_device || log_status.block_device)
    fail(k_status_data, line("ERROR", 749, "", s.log_filename, " is a device, not a log; nothing was printed.\n"));
  // A log that is also standard output would grow with every byte printed, for ever.
  if (log_status.regular && same_regular_file(fd, k_stdout))
    fail(k_status_data,
         line("ERROR", 747, "Standard output is the log ", s.log_filename, " itself; nothing was printed.\n"));
  if (s.debug) say_sizes();

  OffsetRecord record;
  bool found = read_offset_file(offset_file, s.log_filename, log_status, record);
  if (!found) {
    record.saved_position = log.position;
    record.saved_inode = log_status.inode;
    if (s.debug) say("ERROR 425 - Assumed no offset file exists!\n");
    if (!s.no_offset_update && !make_offset_file(offset_file, record)) return false;
  }
  if (s.debug) say_size_change(log_status.size, record.saved_size);

  FileStatus output_status = status_of(k_stdout);
  // Every generation needs to know where and when the previous run stopped: a whole record.
  bool all_rolled = s.all_rolled && found &&
                    offset_file.stored.length == static_cast<std::size_t>(platform.record.length);
  Rotation rotation{s, log, log_status, record, buffer, offset_file.status, output_status, {}, {}};
  // A log copied and truncated between a look and its copy is looked at again, a few times at
  // most: a log rotated that fast every time is left to the next run.
  std::int64_t previous_run_ns = offset_file.stored.written_ns;
  for (int looks = 1;
       look_and_print(rotation, all_rolled, previous_run_ns) == Look::again && looks < k_looks; ++looks) {
    FileStatus now = status_of(fd);
    if (now.ok) log_status = now;
  }
  log.close();
  if (s.no_offset_update) return true;
  // Output to a file is made durable before the record; a pipe, a terminal or a device is left to
  // the system, and so is the record then. The record's time, which -a takes for this run's,
  // stays when the printing stopped, however long the syncs take.
  bool durable = !s.no_log_output && output_status.regular;
  std::int64_t printed_ns = durable ? time_of_new_file(s.offset_filename) : 0;
  if (durable) make_output_durable();
  write_offset_file(offset_file, record, printed_ns, durable);
  return true;
}

}  // namespace

int check_log(const RunSettings& s) {
  ReadBuffer buffer(s.read_buffer_size);
  for (int runs = 1; !run_once(s, buffer); ++runs)
    if (runs == k_runs) held_by_another(s.offset_filename);
  return 0;
}

}  // namespace skerrow
