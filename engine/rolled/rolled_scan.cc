#include "engine/rolled/rolled_scan.h"

#include <cstring>

#include "build_platform.h"
#include "engine/fatal.h"
#include "engine/messages.h"

namespace skerrow {
namespace {

constexpr int k_status_moved = 72;  // every failure of the moved case

bool is_dot_entry(const char* name) { return !std::strcmp(name, ".") || !std::strcmp(name, ".."); }

}  // namespace

bool named_like_log(const char* name, const std::string& prefix) {
  return std::strlen(name) > prefix.size() && std::memcmp(name, prefix.data(), prefix.size()) == 0;
}

std::string joined(const std::string& dir, std::string_view name) {
  std::string path = dir;
  path += '/';
  path += name;
  return path;
}

RolledDirectory::RolledDirectory(const Rotation& r, RotationCase c)
    : r_(r), case_(c), dir_(open_directory(r.settings.oldlog_dir)) {
  const std::string& dir = r.settings.oldlog_dir;
  if (dir_) return;
  if (c == RotationCase::copied)
    fail(platform.rolled_status.directory,
         line("ERROR", platform.copied.directory, "Couldn't open the directory: ", dir));
  fail(k_status_moved, line("ERROR", 570, "Couldn't open the directory: ", dir, ""));
}

RolledDirectory::~RolledDirectory() { close_directory(dir_); }

// The device and inode tell (on Windows the volume and file index), where the system gives them;
// else the full names, which standard output has none of.
bool RolledDirectory::is_own_file(const char* name, const FileStatus& entry) const {
  const RunSettings& s = r_.settings;
  std::string path = platform.has_inodes ? std::string() : joined(s.oldlog_dir, name);
  auto is = [&](const FileStatus& own, const std::string& own_path) {
    return (own.ok || !platform.has_inodes) && is_same_file(own, own_path, entry, path);
  };
  return is(r_.log_status, s.log_filename) || is(r_.offset_status, s.offset_filename) ||
         is(r_.output_status, std::string());
}

const char* RolledDirectory::next(FileStatus& entry) {
  const RunSettings& s = r_.settings;
  bool copied = case_ == RotationCase::copied;
  while (const char* name = next_entry(dir_)) {
    if (is_dot_entry(name) || (copied && !named_like_log(name, s.oldlog_pat))) continue;
    entry = entry_status(dir_, name);
    if (!entry.ok) {
      if (entry_vanished(entry.error)) continue;
      if (copied)
        fail(platform.rolled_status.entry_status,
             line("ERROR", platform.copied.entry_status, "Cannot get ", name, " file size.\n"));
      fail(k_status_moved,
           line("ERROR", 557, "Cannot get file ", joined(s.oldlog_dir, name), " details.\n"));
    }
    if (!is_own_file(name, entry)) return name;
  }
  return nullptr;
}

void scan_rolled_dir(const Rotation& r, RotationCase c,
                     const std::function<void(const char* name, const FileStatus& entry)>& take) {
  RolledDirectory dir(r, c);
  FileStatus entry;
  while (const char* name = dir.next(entry)) take(name, entry);
}

}  // namespace skerrow
