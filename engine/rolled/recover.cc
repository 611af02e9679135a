#include "engine/rolled/recover.h"

#include <algorithm>
#include <string>
#include <string_view>

#include "build_platform.h"
#include "engine/rolled/compression.h"
#include "engine/console.h"
#include "engine/fatal.h"
#include "engine/messages.h"
#include "engine/rolled/rolled_scan.h"
#include "engine/rolled/tail_check.h"
#include "engine/whole_lines.h"

namespace skerrow {
namespace {

constexpr std::string_view k_no_file = "NoFileFound";
constexpr int k_status_moved = 72;  // every failure of the moved case

// The newest regular, uncompressed entry whose name begins with oldlog_pat and is longer than
// it, the run's own files excepted; the first listed wins a tie. Only names that pass the name
// tests have their status taken.
std::string find_copied_log(const Rotation& r) {
  std::string rolled_name(k_no_file);
  std::int64_t newest_mtime = 0;
  scan_rolled_dir(r, RotationCase::copied, [&](const char* name, const FileStatus& entry) {
    if (!entry.regular || entry.mtime <= newest_mtime ||
        compression_of(joined(r.settings.oldlog_dir, name)) != Compression::none)
      return;
    newest_mtime = entry.mtime;
    rolled_name = name;
  });
  return rolled_name;
}

// The entry on the log's device that still has the saved inode number; the last listed wins.
std::string find_moved_log(const Rotation& r) {
  std::string rolled_name(k_no_file);
  scan_rolled_dir(r, RotationCase::moved, [&](const char* name, const FileStatus& entry) {
    if (entry.inode != r.record.saved_inode || entry.device != r.log_status.device) return;
    if (r.settings.debug) say(line("Debug", 563, "Log file found!, Log is: ", name));
    rolled_name = name;
  });
  return rolled_name;
}

// Prints the chosen rolled log from saved_position to its end through the run's buffer, then
// points saved_position at the current log's start, from which nothing has been read yet; or,
// where the run's output ends in the rolled log, leaves the record pointing there: false then.
bool print_rolled_log(const Rotation& r, const std::string& rolled_name, int path_label,
                      std::string_view path_text, int open_label, int open_status) {
  if (rolled_name != k_no_file) {
    std::string rolled_path = joined(r.settings.oldlog_dir, rolled_name);
    if (r.settings.debug) say(line("Debug", path_label, path_text, rolled_path));
    int fd = open_no_link(rolled_path, false);
    if (fd == -1)
      fail(open_status, line("ERROR", open_label, "File ", rolled_path, " cannot be read.\n"));
    Source rolled(fd);
    if (end_stream_in_rolled(r, rolled, r.record.saved_position)) return false;
    PlainGeneration generation(rolled);
    print_rolled(r, generation, r.record.saved_position);
  }
  r.record.saved_position = r.log.position;
  return true;
}

}  // namespace

CopyEnd print_rolled(const Rotation& r, Generation& rolled, std::int64_t from) {
  const RunSettings& s = r.settings;
  CopyEnd end = rolled.copy_from(from, r.buffer, s.no_log_output);
  if (!s.no_log_output && platform.newline_after_rolled) deliver("\n");
  return end;
}

bool found_again(const Rotation& r, const FileStatus& rolled, std::int64_t position) {
  return platform.has_inodes &&
         (rolled.device == r.log_status.device || (has_check(platform.record) && position > 0));
}

bool stream_ends_in_rolled(const Rotation& r) {
  return r.settings.complete_lines && platform.has_inodes && !platform.newline_after_rolled &&
         r.log_status.regular && last_line_end(r.log, r.log.position) <= r.log.position;
}

OffsetRecord record_into(const Rotation& r, Generation& rolled, std::uint64_t inode, std::int64_t position,
                         std::int64_t size) {
  OffsetRecord record{inode, position, std::max(size, position)};
  if (r.settings.all_rolled && has_check(platform.record))
    record.saved_check = tail_check(rolled.bytes_before(position));
  return record;
}

bool end_stream_in_rolled(const Rotation& r, Source& rolled, std::int64_t from) {
  const RunSettings& s = r.settings;
  if (!stream_ends_in_rolled(r)) return false;
  FileStatus status = status_of(rolled.fd);
  if (!status.ok || !status.regular || status.device != r.log_status.device) return false;
  seek_source(rolled, std::max<std::int64_t>(from, 0));
  copy_whole_lines(rolled, r.buffer, s.no_log_output);
  // Whatever was still written to it meanwhile, the record holds where its lines end.
  FileStatus after = status_of(rolled.fd);
  PlainGeneration generation(rolled);
  r.record = record_into(r, generation, status.inode, rolled.position, after.ok ? after.size : status.size);
  return true;
}

bool recover_copied_log(const Rotation& r) {
  const CopiedLabels& label = platform.copied;
  if (r.settings.debug)
    say(line("Debug", label.begin, "Log file has copied/smaller!, Log dir is: ", r.settings.oldlog_dir));
  std::string rolled_name = find_copied_log(r);
  if (r.settings.debug) say(line("Debug", label.found, "Old log file found: ", rolled_name));
  return print_rolled_log(r, rolled_name, label.path, "Copied file is here: ", label.open,
                          platform.rolled_status.open);
}

bool recover_moved_log(const Rotation& r) {
  if (r.settings.debug)
    say(line("Debug", 540, "Log file has moved!, Log dir is: ", r.settings.oldlog_dir));
  return print_rolled_log(r, find_moved_log(r), 583, "Moved file is here: ", 589, k_status_moved);
}

}  // namespace skerrow
