#include "engine/recover.h"

#include <algorithm>
#include <cstring>
#include <initializer_list>
#include <string>
#include <string_view>

#include "build_platform.h"
#include "engine/console.h"
#include "engine/fatal.h"
#include "engine/messages.h"
#include "engine/whole_lines.h"

namespace skerrow {
namespace {

constexpr std::string_view k_no_file = "NoFileFound";
constexpr int k_status_moved = 72;  // every failure of the moved case

bool is_dot_entry(const char* name) { return !std::strcmp(name, ".") || !std::strcmp(name, ".."); }

std::string joined(const std::string& dir, std::string_view name) {
  std::string path = dir;
  path += '/';
  path += name;
  return path;
}

// An open listing, closed however the scan ends.
struct Listing {
  explicit Listing(Directory* handle) : dir(handle) {}
  Listing(const Listing&) = delete;
  Directory* dir;
  ~Listing() { close_directory(dir); }
};

Listing open_listing(const std::string& dir, int status, std::string message) {
  Directory* handle = open_directory(dir);
  if (!handle) fail(status, std::move(message));
  return Listing{handle};
}

// True when a file starts with the magic number of gzip, bzip2, xz or zstd. A file that cannot
// be read here is not known to be compressed; opening it for the copy reports it.
bool is_compressed(const std::string& path) {
  int fd = open_for_reading(path);
  if (fd == -1) return false;
  unsigned char head[6] = {};
  std::int64_t got = read_some(fd, reinterpret_cast<char*>(head), sizeof head);
  close_file(fd);
  auto starts = [&](std::initializer_list<unsigned char> magic) {
    return got >= static_cast<std::int64_t>(magic.size()) &&
           std::equal(magic.begin(), magic.end(), head);
  };
  return starts({0x1f, 0x8b}) || starts({'B', 'Z', 'h'}) ||
         starts({0xfd, '7', 'z', 'X', 'Z', 0x00}) || starts({0x28, 0xb5, 0x2f, 0xfd});
}

// The newest regular, uncompressed entry whose name begins with oldlog_pat and is longer than
// it, the current log excepted; the first listed wins a tie. Only names that pass the name
// tests have their status taken.
std::string find_copied_log(const Rotation& r) {
  const RunSettings& s = r.settings;
  const std::string& prefix = s.oldlog_pat;
  Listing listing = open_listing(
      s.oldlog_dir, platform.rolled_status.directory,
      line("ERROR", platform.copied.directory, "Couldn't open the directory: ", s.oldlog_dir));
  std::string rolled_name(k_no_file);
  std::int64_t newest_mtime = 0;
  while (const char* name = next_entry(listing.dir)) {
    if (is_dot_entry(name) || std::strlen(name) <= prefix.size() ||
        std::memcmp(name, prefix.data(), prefix.size()) != 0)
      continue;
    FileStatus entry = entry_status(listing.dir, name);
    if (!entry.ok) {
      if (entry_vanished(entry.error)) continue;
      fail(platform.rolled_status.entry_status,
           line("ERROR", platform.copied.entry_status, "Cannot get ", name, " file size.\n"));
    }
    std::string entry_path = joined(s.oldlog_dir, name);
    if (!entry.regular || entry.mtime <= newest_mtime ||
        is_same_file(r.log_status, s.log_filename, entry, entry_path) || is_compressed(entry_path))
      continue;
    newest_mtime = entry.mtime;
    rolled_name = name;
  }
  return rolled_name;
}

// The entry on the log's device that still has the saved inode number; the last listed wins.
std::string find_moved_log(const Rotation& r) {
  const RunSettings& s = r.settings;
  Listing listing = open_listing(
      s.oldlog_dir, k_status_moved, line("ERROR", 570, "Couldn't open the directory: ", s.oldlog_dir, ""));
  std::string rolled_name(k_no_file);
  while (const char* name = next_entry(listing.dir)) {
    if (is_dot_entry(name)) continue;
    FileStatus entry = entry_status(listing.dir, name);
    if (!entry.ok) {
      if (entry_vanished(entry.error)) continue;
      fail(k_status_moved,
           line("ERROR", 557, "Cannot get file ", joined(s.oldlog_dir, name), " details.\n"));
    }
    if (entry.inode != r.record.saved_inode || entry.device != r.log_status.device) continue;
    if (s.debug) say(line("Debug", 563, "Log file found!, Log is: ", name));
    rolled_name = name;
  }
  return rolled_name;
}

// Prints the chosen rolled log from saved_position to its end through the run's buffer, then
// points saved_position at the current log's start, from which nothing has been read yet.
void print_rolled_log(const Rotation& r, const std::string& rolled_name, int path_label,
                      std::string_view path_text, int open_label, int open_status) {
  if (rolled_name != k_no_file) {
    std::string rolled_path = joined(r.settings.oldlog_dir, rolled_name);
    if (r.settings.debug) say(line("Debug", path_label, path_text, rolled_path));
    int fd = open_for_reading(rolled_path);
    if (fd == -1)
      fail(open_status, line("ERROR", open_label, "File ", rolled_path, " cannot be read.\n"));
    Source rolled(fd);
    seek_source(rolled, r.record.saved_position);
    std::int64_t start = rolled.position;
    copy_to_end(rolled, r.buffer, r.settings.no_log_output);
    // A rolled log grows no more: with -c its last line is ended here, where Windows does not
    // end it anyway.
    if (!r.settings.no_log_output &&
        (platform.newline_after_rolled || (r.settings.complete_lines && !ends_a_line(rolled, start))))
      deliver("\n");
  }
  r.record.saved_position = r.log.position;
}

}  // namespace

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
