#include "engine/rolled/all_rolled.h"

#include <algorithm>
#include <string>

#include "build_platform.h"
#include "engine/console.h"
#include "engine/messages.h"
#include "engine/rolled/holder.h"
#include "engine/rolled/listing.h"
#include "engine/rolled/print_plan.h"
#include "engine/rolled/stream_end.h"

namespace skerrow {
namespace {

bool directory_changed(const std::string& dir, std::int64_t since) {
  FileStatus status = status_of_name(dir);
  return status.ok && status.mtime_ns >= since;
}

// Whether the log was rotated since the previous run, and how; where only a listing tells (no
// check, the same inode number and size), the listing it took.
struct Found {
  std::optional<RotationCase> rotation;
  std::optional<Snapshot> snapshot;
};

Found find_rotation(const Rotation& r, std::int64_t since) {
  const OffsetRecord& record = r.record;
  const FileStatus& log = r.log_status;
  bool checked = has_position_check(record, log);
  // With a check the bytes before the position tell whether the log is still the one the record
  // describes: the recorded size may come from a status taken just before a truncation, of a
  // log that the previous run then printed after it.
  bool shrunk = log.size < record.saved_position || (!checked && log.size < record.saved_size);
  if (platform.has_inodes && (record.saved_inode != log.inode || log.birth_ns > since))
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

// Prints a generation from `from` to its end, or up to `limit`; not clean when it cannot be read,
// or not that far.
CopyEnd print_generation(const Rotation& r, const RolledFile& f, Generation* g, std::int64_t from,
                         std::optional<std::int64_t> limit) {
  const RunSettings& s = r.settings;
  if (s.debug)
    say(line("Debug", 743, "Rolled log is here: ", joined(s.oldlog_dir, f.name),
             ", from " + std::to_string(from) + "\n"));
  if (!g) return {from, false};
  if (limit) return g->copy_between(from, *limit, r.buffer, s.no_log_output);
  return print_rolled(r, *g, from);
}

// What printing the plan came to: where the stream ends in its last generation, if it ends in
// one (-c), and the record of the end of the last generation printed, where a later run can find
// it again.
struct Printed {
  std::optional<std::int64_t> cut;
  std::optional<OffsetRecord> end;
};

// Prints the plan in order; with -c, where the current log holds no "\n" yet, only up to the
// last "\n" (find_stream_end). A generation that cannot be read to its end adds to plan.lost.
Printed print_plan(const Rotation& r, PrintPlan& plan) {
  std::vector<StreamPart>& parts = plan.parts;
  auto bytes_of = [&](std::size_t i) {
    if (!parts[i].bytes) parts[i].bytes = generation_of(*plan.files[i]);
    return parts[i].bytes.get();
  };
  std::size_t count = parts.size();
  Printed printed;
  if (stream_ends_in_rolled(r))
    if (std::optional<StreamEnd> end = find_stream_end(r, parts, bytes_of)) {
      count = end->part + 1;
      printed.cut = end->position;
    }
  for (std::size_t i = 0; i < count; ++i) {
    bool last = i + 1 == count;
    std::optional<std::int64_t> limit = last ? printed.cut : std::nullopt;
    CopyEnd end = print_generation(r, *plan.files[i], bytes_of(i), parts[i].from, limit);
    if (!end.clean) plan.lost = true;
    StreamPart& part = parts[i];
    // Where the stream ends when the log turns out to be rotated again since the run looked at
    // it: a later look finds this generation by its check or inode number and goes on from its
    // end.
    if (last && part.bytes && (printed.cut || found_again(r, part.status, end.position)))
      printed.end = record_into(r, *part.bytes, part.status.inode, printed.cut.value_or(end.position),
                                part.status.size);
    part.bytes.reset();
  }
  return printed;
}

// WARNING 741. A directory that holds no regular file named like the log is most likely not
// where the rolled logs go (logrotate's olddir), so the line says that -d names where they are.
std::string lost_warning(const RunSettings& s, bool any_named_like_log) {
  std::string tail = " was rotated away before this run and is lost";
  if (!any_named_like_log)
    tail += "; " + name_text(s.oldlog_dir) + " holds no rolled log of it (give -d where they are)";
  return line("WARNING", 741, "Some of ", s.log_filename, tail + ".\n");
}

}  // namespace

Recovered recover_all_rolled(const Rotation& r, std::int64_t previous_run_ns) {
  const RunSettings& s = r.settings;
  std::int64_t since = previous_run_ns;
  Found found = find_rotation(r, since);
  if (!found.rotation) return {};
  bool moved = *found.rotation == RotationCase::moved;
  if (s.debug) {
    if (moved) say(line("Debug", 540, "Log file has moved!, Log dir is: ", s.oldlog_dir));
    else say(line("Debug", platform.copied.begin, "Log file has copied/smaller!, Log dir is: ", s.oldlog_dir));
  }
  Snapshot snapshot = found.snapshot ? std::move(*found.snapshot) : list_generations(r, *found.rotation, since);
  Holder holder = find_holder(r.record, r.log_status, snapshot.files, moved, since);
  if (!holder.found(snapshot.files)) {
    // A file renamed while the directory was listed can be missed under both its names (the
    // moved log as its gzip file is renamed on by the next rotation): one more listing.
    snapshot = list_generations(r, *found.rotation, since);
    holder = find_holder(r.record, r.log_status, snapshot.files, moved, since);
  }
  PrintPlan plan = plan_printing(r, snapshot, holder, since);
  Printed printed = print_plan(r, plan);
  if (plan.lost) say(lost_warning(s, snapshot.any_named_like_log));
  if (plan.unsettled)
    say(line("WARNING", 744, "The rolled logs of ", s.log_filename,
             " changed while this run listed them; the next run prints the rest.\n"));
  // The output ends in a generation with -c, and where the log was rotated again since the look
  // or the rest is left to the next run.
  if (printed.cut || ((plan.log_rotated_since_look || plan.unsettled) && printed.end))
    return {true, printed.end, std::nullopt};
  return {true, std::nullopt, printed.end};
}

}  // namespace skerrow
