#include "engine/rolled/all_rolled.h"

#include <algorithm>
#include <string>

#include "build_platform.h"
#include "engine/console.h"
#include "engine/messages.h"
#include "engine/rolled/holder.h"
#include "engine/rolled/listing.h"
#include "engine/rolled/print_plan.h"
#include "engine/rolled/status_report.h"

namespace skerrow {
namespace {

bool directory_changed(const std::string& dir, const RunTime& since) {
  FileStatus status = status_of_name(dir);
  return status.ok && !since.before(status.mtime_ns);
}

// Whether the log was rotated since the previous run, and how; where only a listing tells (no
// check, the same inode number and size), the listing it took.
struct Found {
  std::optional<RotationCase> rotation;
  std::optional<Snapshot> snapshot;
};

Found find_rotation(const Rotation& r, const RunTime& since) {
  const OffsetRecord& record = r.record;
  const FileStatus& log = r.log_status;
  bool checked = has_position_check(record, log);
  // With a check the bytes before the position tell whether the log is still the one the record
  // describes: the recorded size may come from a status taken just before a truncation, of a
  // log that the previous run then printed after it.
  bool shrunk = log.size < record.saved_position || (!checked && log.size < record.saved_size);
  if (platform.has_inodes && (record.saved_inode != log.inode || since.after(log.birth_ns)))
    return {RotationCase::moved, std::nullopt};
  if (shrunk || (checked && tail_check(r.log_before_position) != record.saved_check))
    return {RotationCase::copied, std::nullopt};
  if (checked || !directory_changed(r.settings.oldlog_dir, since)) return {};
  Found found{std::nullopt, list_generations(r, RotationCase::copied, since)};
  // Only a file made and written since: an older generation compressed since holds nothing new.
  const std::vector<RolledFile>& files = found.snapshot->files;
  if (std::any_of(files.begin(), files.end(), [&](const RolledFile& g) { return new_since(g.status, since); }))
    found.rotation = RotationCase::copied;
  return found;
}

// WARNING 741. A directory that holds no regular file named like the log is most likely not
// where the rolled logs go (logrotate's olddir), so the line says that -d names where they are.
std::string lost_warning(const RunSettings& s, bool any_named_like_log) {
  std::string tail = " was rotated away before this run and is lost";
  if (!any_named_like_log)
    tail += "; " + name_text(s.oldlog_dir) + " holds no rolled log of it (give -d where they are)";
  return line("WARNING", 741, "Some of ", s.log_filename, tail + ".\n");
}

// The most of a log that may be left to the next run for holding only what the last generation
// printed begins with: a header line, or a few lines, never a log's worth.
constexpr std::int64_t k_longest_shared_start = 4096;

// True when the log as looked at holds something, but nothing that `last`, the last generation
// printed, does not begin with (a header line written at the top of every new log): a record at
// its end would check bytes that every such log holds, and tell no file from another. With -c
// only where that generation ends a line.
bool holds_only_start_of(const Rotation& r, RolledFile& last) {
  std::int64_t size = r.log_status.size;
  if (!r.log_status.regular || size == 0 || size > k_longest_shared_start) return false;
  std::unique_ptr<Generation> whole = generation_of(last);
  if (!whole) return false;
  r.log.end = size;
  bool shared = PlainGeneration(r.log).is_start_of(*whole);
  r.log.end = -1;
  seek_source(r.log, 0);
  // With -c the stream would end where that generation does, which must be a line's end.
  return shared && (!r.settings.complete_lines || whole->bytes_before(whole->data_end()).ends_with('\n'));
}

}  // namespace

Recovered recover_all_rolled(const Rotation& r, std::int64_t previous_run_ns) {
  const RunSettings& s = r.settings;
  RunTime since(previous_run_ns);
  Found found = find_rotation(r, since);
  if (!found.rotation) return {};
  bool moved = *found.rotation == RotationCase::moved;
  note_rotation(moved ? "moved away since the last run" : "copied and truncated since the last run");
  if (s.debug) {
    if (moved) say(line("Debug", 540, "Log file has moved!, Log dir is: ", s.oldlog_dir));
    else say(line("Debug", platform.copied.begin, "Log file has copied/smaller!, Log dir is: ", s.oldlog_dir));
  }
  Snapshot snapshot = found.snapshot ? std::move(*found.snapshot) : list_generations(r, *found.rotation, since);
  Holder holder = find_holder(r.record, r.log_status, snapshot.files, moved, since);
  if (!holder.found(snapshot.files)) {
    // A file renamed while the directory was listed can be missed under both its names (the
    // moved log as its compressed file is renamed on by the next rotation): one more listing.
    snapshot = list_generations(r, *found.rotation, since);
    holder = find_holder(r.record, r.log_status, snapshot.files, moved, since);
  }
  PrintPlan plan = plan_printing(r, snapshot, holder, since);
  Printed printed = print_plan(r, plan);
  // Where no generation was found to hold the position, one that could not be read may hold it:
  // the bytes are in a file, which WARNING 742 named.
  if (plan.lost && !(printed.unread && !holder.found(snapshot.files)))
    warn(lost_warning(s, snapshot.any_named_like_log));
  if (plan.untold)
    warn(line("WARNING", 750, "Some of ", s.log_filename,
              " may be printed again: the times of its rolled logs cannot tell what the previous run printed.\n"));
  if (plan.unsettled)
    warn(line("WARNING", 744, "The rolled logs of ", s.log_filename,
              " changed while this run listed them; the next run prints the rest.\n"));
  // The output ends in a generation with -c, and where the log was rotated again since the look
  // or the rest is left to the next run; so it does where the log holds only the start of the
  // last generation printed, which the next run finds by its check, printing the log from its start.
  bool shared_start = printed.end && !plan.files.empty() && holds_only_start_of(r, *plan.files.back());
  if (printed.cut || ((plan.log_rotated_since_look || plan.unsettled || shared_start) && printed.end))
    return {true, printed.end, std::nullopt};
  return {true, std::nullopt, printed.end};
}

}  // namespace skerrow
