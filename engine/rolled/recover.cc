#include "engine/rolled/recover.h"

#include <string>
#include <string_view>

#include "build_platform.h"
#include "engine/rolled/compression.h"
#include "engine/console.h"
#include "engine/fatal.h"
#include "engine/messages.h"
#include "engine/rolled/rolled_scan.h"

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
// points saved_position at the current log's start, from which nothing has been read yet.
void print_rolled_log(const Rotation& r, const std::string& rolled_name, int path_label,
                      std::string_view path_text, int open_label, int open_status) {
  if (rolled_name != k_no_file) {
    std::string rolled_path = joined(r.settings.oldlog_dir, rolled_name);
    if (r.settings.debug) say(line("Debug", path_label, path_text, rolled_path));
    int fd = open_rolled(rolled_path);
    if (fd == -1)
      fail(open_status, line("ERROR", open_label, "File ", rolled_path, " cannot be read.\n"));
    Source rolled(fd);
    PlainGeneration generation(rolled);
    print_rolled(r, generation, r.record.saved_position);
  }
  r.record.saved_position = r.log.position;
}

}  // namespace

CopyEnd print_rolled(const Rotation& r, Generation& rolled, std::int64_t from) {
  const RunSettings& s = r.settings;
  CopyEnd end = rolled.copy_from(from, r.buffer, s.no_log_output);
  // A rolled log grows no more: with -c its last line is ended here, as on Windows every one is.
  if (!s.no_log_output && (platform.newline_after_rolled || (s.complete_lines && !end.ends_line)))
    deliver("\n");
  return end;
}

void recover_copied_log(const Rotation& r) {
  const CopiedLabels& label = platform.copied;
  if (r.settings.debug)
    say(line("Debug", label.begin, "Log file has copied/smaller!, Log dir is: ", r.settings.oldlog_dir));
  std::string rolled_name = find_copied_log(r);
  if (r.settings.debug) say(line("Debug", label.found, "Old log file found: ", rolled_name));
  print_rolled_log(r, rolled_name, label.path, "Copied file is here: ", label.open,
                   platform.rolled_status.open);
}

void recover_moved_log(const Rotation& r) {
  if (r.settings.debug)
    say(line("Debug", 540, "Log file has moved!, Log dir is: ", r.settings.oldlog_dir));
  print_rolled_log(r, find_moved_log(r), 583, "Moved file is here: ", 589, k_status_moved);
}

}  // namespace skerrow
