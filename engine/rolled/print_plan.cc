#include "engine/rolled/print_plan.h"

#include <algorithm>
#include <string>
#include <string_view>

#include "build_platform.h"
#include "engine/console.h"
#include "engine/messages.h"
#include "engine/rolled/status_report.h"

namespace skerrow {
namespace {

// True when the log that the run opened is no longer what its name leads to, or is shorter than
// when the run looked at it: it was moved or truncated since.
bool log_rotated_since(const Rotation& r) {
  FileStatus now = status_of(r.log.fd);
  if (now.ok && now.size < r.log_status.size) return true;
  if (!platform.has_inodes) return false;
  FileStatus named = status_of_name(r.settings.log_filename);
  return !named.ok || named.device != r.log_status.device || named.inode != r.log_status.inode;
}

// A copy of the log that the log still holds, not yet truncated (a copytruncate under way): every
// byte of it, uncompressed where it is compressed, is the log's byte at the same place. The log
// prints those bytes, so the copy is not printed. A file that only begins as the log does (a
// header line at the top of every new log) holds other bytes after it, and is printed.
bool still_in_log(const Rotation& r, RolledFile& f) {
  std::unique_ptr<Generation> copy = generation_of(f);
  if (!copy) return false;
  PlainGeneration log(r.log);
  bool held = copy->is_start_of(log);
  seek_source(r.log, 0);
  return held;
}

// Where a generation stands against the log as the run looked at it (README.md, "After the
// look"): before it, printed in its order; in it, a copy that the log still holds, which the log
// prints; or after the look, so that the log's bytes come before it: the log itself listed under a
// generation's name and what was rotated after it; a copy of the log as looked at (its first
// bytes, last written no earlier: compressing keeps the time) that the log no longer holds; a file both
// made and last written after the log's last write then; for a log that held nothing then and has
// been written since, a generation written after it.
enum class Place { before_log, in_log, after_look };

// With `by_bytes_only`, only a copy of the log is placed in it or after the look.
Place place_of(const Rotation& r, const Snapshot& snapshot, RolledFile& g, bool by_bytes_only = false) {
  const FileStatus& looked = r.log_status;
  if (snapshot.log_renamed && !by_bytes_only)
    return rotated_before(g.status, *snapshot.log_renamed) ? Place::before_log : Place::after_look;
  bool written_after = g.status.mtime_ns > looked.mtime_ns && !by_bytes_only;
  if (r.log_first_bytes.empty()) {
    FileStatus now = status_of(r.log.fd);
    bool log_written = now.ok && (now.size != looked.size || now.mtime_ns != looked.mtime_ns);
    return log_written && written_after ? Place::after_look : Place::before_log;
  }
  // A copy still being made may hold fewer bytes than the look took.
  std::string first = first_bytes(g);
  std::string_view looked_first = r.log_first_bytes;
  bool copy = !first.empty() && (first.starts_with(looked_first) || looked_first.starts_with(first));
  if (copy && !log_rotated_since(r) && still_in_log(r, g)) return Place::in_log;
  if ((copy && g.status.mtime_ns >= looked.mtime_ns) || (written_after && made_ns(g.status) > looked.mtime_ns))
    return Place::after_look;
  return Place::before_log;
}

// True for a file last written after the holder but made before it, where the system keeps birth
// times: not a generation rotated after the holder but another log whose name begins with the
// log's (app.log.err). A compressed holder was made when it was compressed, which tells nothing here.
bool made_before_holder(const RolledFile& f, const RolledFile& holder) {
  return f.status.birth_ns && holder.status.birth_ns && holder.compression == Compression::none &&
         f.status.birth_ns < holder.status.birth_ns;
}

// With the position at 0 nothing of the holder was printed, so when no generation holds it, what
// was made and written since the previous run is all there is to print, but for a file made since
// that holds bytes written before (a compressed file, a copy that kept the time): the holder, written
// while the previous run ran, or a generation printed before and compressed since; which of the
// two cannot be told.
bool cannot_be_placed(RolledFile& g, const RunTime& since) {
  if (since.before(made_ns(g.status)) || new_since(g.status, since)) return false;
  std::unique_ptr<Generation> bytes = generation_of(g);
  // A file that cannot be read here may hold bytes.
  if (!bytes) return true;
  return !bytes->bytes_before(1).empty();
}

// A generation left out for the limit was rotated after the holder, or none holds the position
// (at position 0: one that cannot be placed is there, or a generation was left out).
bool lost_before_run(const Rotation& r, Snapshot& snapshot, const Holder& holder, const RunTime& since) {
  std::vector<RolledFile>& generations = snapshot.files;
  if (holder.found(generations))
    return snapshot.left_out && rotated_before(generations[holder.at].status, *snapshot.left_out);
  return r.record.saved_position > 0 || snapshot.left_out ||
         std::any_of(generations.begin(), generations.end(),
                     [&](RolledFile& g) { return cannot_be_placed(g, since); });
}

// Prints a generation from `from` to its end, or up to `limit`; not clean when it cannot be read,
// or not that far.
CopyEnd print_generation(const Rotation& r, const RolledFile& f, Generation* g, std::int64_t from,
                         std::optional<std::int64_t> limit) {
  const RunSettings& s = r.settings;
  if (s.debug)
    say(line("Debug", 743, "Rolled log is here: ", joined(s.oldlog_dir, f.name),
             ", from " + std::to_string(from) + "\n"));
  if (!g) return {from, false, unread_reason(f)};
  if (limit) return g->copy_between(from, *limit, r.buffer, s.no_log_output);
  return print_rolled(r, *g, from);
}

// For the status report: the generation, and what of it was printed.
void note_generation(const Rotation& r, const RolledFile& f, std::int64_t from, const CopyEnd& end) {
  std::string path = joined(r.settings.oldlog_dir, f.name);
  note_rotation("generation " + name_text(path));
  note_copy(path, f.compression, from, end.position);
}

}  // namespace

PrintPlan plan_printing(const Rotation& r, Snapshot& snapshot, Holder& holder, const RunTime& since) {
  std::vector<RolledFile>& generations = snapshot.files;
  PrintPlan plan;
  // Taken by its times alone: the first generation printed, when no identity and no check told
  // which holds the position.
  bool by_time = !holder.found(generations) || holder.by_time;
  plan.lost = lost_before_run(r, snapshot, holder, since);
  auto print = [&](RolledFile& g, std::int64_t from) {
    if (by_time && (since.within(made_ns(g.status)) || since.within(g.status.mtime_ns))) plan.untold = true;
    plan.files.push_back(&g);
    plan.parts.push_back({g.status, from, nullptr});
  };
  // A generation that came after the look holds bytes the log held then, and so do the later ones.
  auto may_print = [&](RolledFile& g) {
    if (!plan.log_rotated_since_look) {
      Place place = place_of(r, snapshot, g);
      plan.log_rotated_since_look = place == Place::after_look;
      if (place == Place::before_log) return true;
    }
    return false;
  };
  if (holder.found(generations)) {
    RolledFile& first = generations[holder.at];
    // Taken by its times alone, the holder may be a copy of the log made after the look (a compressed
    // file of the log moved during the run): the log prints those bytes, or the next run does.
    if (holder.by_time) {
      Place place = place_of(r, snapshot, first, true);
      plan.log_rotated_since_look = place == Place::after_look;
      if (place != Place::before_log) return plan;
    }
    print(first, r.record.saved_position);
    plan.parts.front().bytes = holder.bytes ? std::move(holder.bytes) : generation_of(first);
    std::int64_t end = std::max(r.record.saved_position, first.status.size);
    plan.unsettled = !snapshot.settled && found_again(r, first.status, end);
    if (plan.unsettled) return plan;
    for (std::size_t i = holder.at + 1; i < generations.size(); ++i)
      if (!made_before_holder(generations[i], first) && may_print(generations[i])) print(generations[i], 0);
  } else {
    if (r.settings.debug) say("Debug 742 - No rolled log holds the recorded position\n");
    // What was made or last written before the previous run was read by it.
    for (RolledFile& g : generations)
      if (new_since(g.status, since) && may_print(g)) print(g, 0);
  }
  return plan;
}

// Prints the plan in order; with -c, where the current log holds no "\n" yet, only up to the
// last "\n" (find_stream_end). A generation that is there but cannot be read to its end is
// announced by name (WARNING 742); one that is not there adds to plan.lost.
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
    note_generation(r, *plan.files[i], parts[i].from, end);
    if (!end.clean && end.fault.empty()) plan.lost = true;
    if (!end.clean && !end.fault.empty()) {
      warn(line("WARNING", 742, "", joined(r.settings.oldlog_dir, plan.files[i]->name),
                " was not printed: " + end.fault + ".\n"));
      printed.unread = true;
    }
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

}  // namespace skerrow
