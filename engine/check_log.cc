#include "engine/check_log.h"

#include <optional>
#include <string>

#include "build_platform.h"
#include "engine/rolled/all_rolled.h"
#include "engine/console.h"
#include "engine/copy.h"
#include "engine/exit_status.h"
#include "engine/rolled/log_watch.h"
#include "engine/messages.h"
#include "engine/offset_file.h"
#include "engine/rolled/recover.h"
#include "engine/rolled/rotation.h"
#include "engine/rolled/status_report.h"
#include "engine/whole_lines.h"
#include "platform/platform.h"

namespace skerrow {
namespace {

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

[[noreturn]] void cannot_read(const RunSettings& s) {
  fail(k_status_log, line("ERROR", 390, "File ", s.log_filename, " cannot be read.\n"));
}

// Opens the log, never through a link planted by someone who may not point at its target: root
// would print what only root may read, or a device for ever.
int open_log_file(const RunSettings& s) {
  RefusedLink refused;
  int fd = open_log(s.log_filename, refused);
  if (fd == -1 && !refused.link.empty())
    fail(k_status_permission, line("ERROR", 748, "", refused.link,
                                   " is a symbolic link that its owner may not point at " + name_text(refused.target) +
                                       "; nothing was printed.\n"));
  if (fd == -1) cannot_read(s);
  return fd;
}

// The status of the open log itself (a rotation between the open and a look by name would pair
// the new log's inode number and size with the old log's bytes), where it is a log to print.
FileStatus checked_status(const RunSettings& s, int fd) {
  FileStatus status = status_of(fd);
  if (!status.ok) fail(k_status_log, line("ERROR", 396, "Cannot get ", s.log_filename, " file size.\n"));
  if (status.directory) cannot_read(s);
  if (status.character_device || status.block_device)
    fail(k_status_data, line("ERROR", 749, "", s.log_filename, " is a device, not a log; nothing was printed.\n"));
  // A log that is also standard output would grow with every byte printed, for ever.
  if (status.regular && same_regular_file(fd, k_stdout))
    fail(k_status_data,
         line("ERROR", 747, "Standard output is the log ", s.log_filename, " itself; nothing was printed.\n"));
  return status;
}

// What every look of one run reads.
struct Run {
  const RunSettings& settings;
  Source& log;
  const FileStatus& log_status;  // as the latest look took it
  ReadBuffer& buffer;
  const FileStatus& offset_status;
  const FileStatus& output_status;
  bool whole_record;             // the previous run left a whole record, written at previous_run_ns
  std::int64_t previous_run_ns;
};

// Which rotation the log went through since the previous run, its rolled logs printed: with -a
// after a whole record by every generation, else by the log's identity and size.
Recovered decide_rotation(const Run& run, const Rotation& r) {
  if (run.settings.all_rolled && run.whole_record) return recover_all_rolled(r, run.previous_run_ns);
  // A log shorter than what was already read of it was truncated, whatever size was recorded. A
  // log made after the previous run is a new file, whatever inode number it was given.
  const FileStatus& log = r.log_status;
  bool same_file = !platform.has_inodes ||
                   (r.record.saved_inode == log.inode && !made_after(log, r.offset_status));
  bool shrunk = log.size < r.record.saved_size || log.size < r.record.saved_position;
  if (same_file && shrunk) return recover_copied_log(r);
  if (!same_file) return recover_moved_log(r);
  return {};
}

// Copies the current log from `start` and hands back where the copy ended; none where it does
// not count: truncated or written anew since the look (or, `after_rotation`, written to where it
// held nothing then), the log holds bytes that come after a copy this look has not seen, and
// nothing of it was printed.
std::optional<std::int64_t> copy_current_log(const Run& run, LogWatch& watch, std::int64_t start,
                                             bool after_rotation) {
  const RunSettings& s = run.settings;
  if (s.debug) say(line("Debug", 695, "print out the current log stuff: ", s.log_filename));
  watch.start_at(start);
  if (s.no_log_output && s.debug) say("Debug 709 - Output suppressed.\n");
  // Counted, a FIFO's bytes would be taken from the run that prints them.
  if (output_count() && !run.log_status.regular) {
    note_uncounted(s.log_filename);
    return start;
  }
  if (!watch.as_looked(after_rotation)) return std::nullopt;
  bool whole = true, unchanged = true;
  if (s.complete_lines) whole = watch.copy_whole_lines(run.buffer, s.no_log_output);
  else unchanged = watch.copy(run.buffer, s.no_log_output);
  note_copy(s.log_filename, Compression::none, start, run.log.position);
  if (!unchanged && run.log.position == start) return std::nullopt;
  std::int64_t end = run.log.position;
  watch.say_if_rewritten(s.log_filename, !whole);
  return end;
}

enum class Look { done, again };
constexpr int k_looks = 3;

// Points the record after the copy of the current log: at its `end`, with -a with the check of
// the bytes before it. Where the copy did not count: Look::again when looking again prints nothing
// twice (the record points at the end of the generations printed, or nothing was printed at all);
// after a rotation of which nothing was printed, the record as looked at, for the next run.
Look point_record(const Run& run, LogWatch& watch, const Recovered& recovered, std::optional<std::int64_t> end,
                  const OffsetRecord& looked, OffsetRecord& record) {
  bool checked = has_check(platform.record);
  const std::optional<OffsetRecord>& rolled_end = recovered.rolled_end;
  if (!end) {
    if (!rolled_end) {
      // Nothing was printed: the record stays as it was. The log's start under the record's inode
      // number would send the next run back to the start of the generation that it names.
      bool as_looked = record == looked;
      record = looked;
      return as_looked ? Look::again : Look::done;
    }
    // Another look finds that generation by the check: by its inode number only a generation
    // made before the previous run is taken for the one the record names.
    record = *rolled_end;
    return checked ? Look::again : Look::done;
  }
  // A record at the start of the log has no bytes to check, so the next run could not tell a
  // copy made after this look from one printed here: it points at the end of the last generation
  // printed instead, which the next run finds by its check, even once it is compressed.
  if (rolled_end && *end == 0 && checked) {
    record = *rolled_end;
    return Look::done;
  }
  const FileStatus& log = run.log_status;
  record = {log.inode, *end, log.size};
  if (run.settings.all_rolled && log.regular && checked) record.saved_check = tail_check(watch.bytes_before(*end));
  return Look::done;
}

// Looks at the log once (with -a, whether it was rotated and what of it is printed are decided by
// the same bytes), prints what a rotation moved away, then the log as it was looked at, and
// points `record` at the end of what was printed.
Look look_and_print(const Run& run, OffsetRecord& record) {
  const RunSettings& s = run.settings;
  const OffsetRecord looked = record;
  LogWatch watch(run.log, run.log_status, s.all_rolled, record.saved_position, s.oldlog_dir);
  Rotation rotation{s, run.log, run.log_status, looked, run.buffer, run.offset_status, run.output_status,
                    watch.bytes_before_position(), watch.first_bytes()};
  Recovered recovered = decide_rotation(run, rotation);
  if (recovered.ended_in_rolled) {
    record = *recovered.ended_in_rolled;
    return Look::done;
  }
  if (recovered.rotated) record.saved_position = 0;  // the current log follows from its start
  std::optional<std::int64_t> end =
      copy_current_log(run, watch, record.saved_position, recovered.rolled_end.has_value());
  return point_record(run, watch, recovered, end, looked, record);
}

// How many times a first run may find its offset file made by another before it gives way.
constexpr int k_runs = 3;

// The previous run's record, or a first run's at the log's start; false when there was none.
bool start_record(OffsetFile& offset_file, const RunSettings& s, const FileStatus& log, OffsetRecord& record) {
  if (read_offset_file(offset_file, s.log_filename, log, record)) return true;
  record.saved_position = 0;
  record.saved_inode = log.inode;
  if (s.debug) say("ERROR 425 - Assumed no offset file exists!\n");
  return false;
}

// Writes the record the run ends with. Output to a file is made durable before it; a pipe, a
// terminal or a device is left to the system, and so is the record then. The record's time,
// which -a takes for this run's, stays when the printing stopped, however long the syncs take.
void end_record(OffsetFile& offset_file, const RunSettings& s, const OffsetRecord& record,
                const FileStatus& output_status) {
  bool durable = !s.no_log_output && output_status.regular;
  std::int64_t printed_ns = durable ? time_of_new_file(s.offset_filename) : 0;
  if (durable) make_output_durable();
  write_offset_file(offset_file, record, printed_ns, durable);
}

// One run from the offset file's opening to its rewrite; false, before anything is printed, when
// this first run's offset file was made by another run meanwhile.
bool run_once(const RunSettings& s, ReadBuffer& buffer) {
  // Held before the log is looked at: a run that waited for another takes the log's size after
  // that one has recorded how far it printed.
  OffsetFile offset_file(s.offset_filename, !s.no_offset_update, !s.status);
  take_offset_file(offset_file);
  Source log(open_log_file(s));
  FileStatus log_status = checked_status(s, log.fd);
  if (s.debug) say_sizes();
  OffsetRecord record;
  bool found = start_record(offset_file, s, log_status, record);
  // A first run's offset file is made before anything is printed; where nothing is, it is made
  // once, at the end, with the record the run ends with.
  bool make_now = !found && !s.no_offset_update, made_at_end = make_now && s.no_log_output;
  if (make_now && s.status) check_can_make(offset_file);
  else if (make_now && !made_at_end && !make_offset_file(offset_file, record)) return false;
  note_log_and_record(s, log, log_status, offset_file, found ? &record : nullptr);
  if (s.debug) say_size_change(log_status.size, record.saved_size);

  FileStatus output_status = status_of(k_stdout);
  const StoredRecord& stored = offset_file.stored;
  bool whole_record = found && stored.length == static_cast<std::size_t>(platform.record.length);
  Run run{s, log, log_status, buffer, offset_file.status, output_status, whole_record, stored.written_ns};
  // A log copied and truncated between a look and its copy is looked at again, a few times at
  // most: a log rotated that fast every time is left to the next run.
  for (int looks = 1; look_and_print(run, record) == Look::again && looks < k_looks; ++looks) {
    FileStatus now = status_of(log.fd);
    if (now.ok) log_status = now;
  }
  log.close();
  if (s.no_offset_update || s.status) return true;
  if (made_at_end) return make_offset_file(offset_file, record);
  end_record(offset_file, s, record, output_status);
  return true;
}

}  // namespace

int check_log(const RunSettings& s) {
  ReadBuffer buffer(s.read_buffer_size);
  StatusReporting reporting(s.status);
  for (int runs = 1; !run_once(s, buffer); ++runs)
    if (runs == k_runs) held_by_another(s.offset_filename);
  print_status_report(s);
  return 0;
}

}  // namespace skerrow
