#include "engine/rolled/recover.h"

#include <algorithm>
#include <optional>
#include <string>
#include <string_view>

#include "build_platform.h"
#include "engine/rolled/compression.h"
#include "engine/console.h"
#include "engine/exit_status.h"
#include "engine/messages.h"
#include "engine/rolled/rolled_scan.h"
#include "engine/rolled/status_report.h"
#include "engine/whole_lines.h"

namespace skerrow {
namespace {

constexpr std::string_view k_no_file = "NoFileFound";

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

// With -c, where the output must end in the rolled log (stream_ends_in_rolled) and the next run
// can find it by its inode number (a regular file on the log's device): prints it from `from` up
// to just past its last "\n" and hands back the record of that end; none, with nothing done,
// otherwise.
std::optional<OffsetRecord> end_stream_in_rolled(const Rotation& r, Source& rolled, std::int64_t from) {
  if (!stream_ends_in_rolled(r)) return std::nullopt;
  FileStatus status = status_of(rolled.fd);
  if (!status.ok || !status.regular || status.device != r.log_status.device) return std::nullopt;
  seek_source(rolled, std::max<std::int64_t>(from, 0));
  copy_whole_lines(rolled, r.buffer, r.settings.no_log_output);
  // Whatever was still written to it meanwhile, the record holds where its lines end.
  FileStatus after = status_of(rolled.fd);
  PlainGeneration generation(rolled);
  return record_into(r, generation, status.inode, rolled.position, after.ok ? after.size : status.size);
}

// Prints the chosen rolled log from the recorded position to its end through the run's buffer.
Recovered print_rolled_log(const Rotation& r, std::string_view how, const std::string& rolled_name, int path_label,
                           std::string_view path_text, int open_label, int open_status) {
  const RunSettings& s = r.settings;
  std::int64_t from = r.record.saved_position;
  if (rolled_name == k_no_file) {
    note_rotation(std::string(how) + ", no rolled log of it found in " + name_text(s.oldlog_dir));
    note_lost("unknown: what the rolled log held after position " + std::to_string(from));
    return {true, std::nullopt, std::nullopt};
  }
  std::string rolled_path = joined(s.oldlog_dir, rolled_name);
  note_rotation(std::string(how) + " to " + name_text(rolled_path));
  if (s.debug) say(line("Debug", path_label, path_text, rolled_path));
  int fd = open_no_link(rolled_path, false);
  if (fd == -1) fail(open_status, line("ERROR", open_label, "File ", rolled_path, " cannot be read.\n"));
  Source rolled(fd);
  if (std::optional<OffsetRecord> end = end_stream_in_rolled(r, rolled, from)) {
    note_copy(rolled_path, Compression::none, from, rolled.position);
    return {true, end, std::nullopt};
  }
  PlainGeneration generation(rolled);
  note_copy(rolled_path, Compression::none, from, print_rolled(r, generation, from).position);
  return {true, std::nullopt, std::nullopt};
}

}  // namespace

Recovered recover_copied_log(const Rotation& r) {
  const CopiedLabels& label = platform.copied;
  if (r.settings.debug)
    say(line("Debug", label.begin, "Log file has copied/smaller!, Log dir is: ", r.settings.oldlog_dir));
  std::string rolled_name = find_copied_log(r);
  if (r.settings.debug) say(line("Debug", label.found, "Old log file found: ", rolled_name));
  return print_rolled_log(r, "copied", rolled_name, label.path, "Copied file is here: ", label.open,
                          platform.rolled_status.open);
}

Recovered recover_moved_log(const Rotation& r) {
  if (r.settings.debug)
    say(line("Debug", 540, "Log file has moved!, Log dir is: ", r.settings.oldlog_dir));
  return print_rolled_log(r, "moved", find_moved_log(r), 583, "Moved file is here: ", 589, k_status_log);
}

}  // namespace skerrow
