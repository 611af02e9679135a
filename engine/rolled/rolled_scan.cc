#include "engine/rolled/rolled_scan.h"

#include <cstring>

#include "build_platform.h"
#include "engine/exit_status.h"
#include "engine/messages.h"

namespace skerrow {
namespace {

bool is_dot_entry(const char* name) { return !std::strcmp(name, ".") || !std::strcmp(name, ".."); }

}  // namespace

bool named_like_log(const char* name, const std::string& prefix) {
  return std::strlen(name) > prefix.size() && std::memcmp(name, prefix.data(), prefix.size()) == 0;
}

bool named_like_generation(std::string_view name, std::string_view prefix, bool prefix_is_log) {
  auto digit = [](char c) { return c >= '0' && c <= '9'; };
  auto numbered = [&](std::string_view s) {
    return s.size() > 1 && (s[0] == '.' || s[0] == '-' || s[0] == '_') && digit(s[1]);
  };
  if (!name.starts_with(prefix)) {
    std::size_t dot = prefix.rfind('.');
    if (!prefix_is_log || dot == 0 || dot == std::string_view::npos) return false;
    std::string_view stem = prefix.substr(0, dot), extension = prefix.substr(dot);
    if (!name.starts_with(stem) || !numbered(name.substr(stem.size()))) return false;
    for (std::size_t at = name.find(extension, stem.size() + 2); at != std::string_view::npos;
         at = name.find(extension, at + 1)) {
      std::size_t end = at + extension.size();
      if (end == name.size() || name[end] == '.') return true;
    }
    return false;
  }
  std::string_view rest = name.substr(prefix.size());
  if (rest.empty()) return !prefix_is_log;
  return digit(rest[0]) || numbered(rest);
}

std::string rotation_mark(std::string_view name, std::string_view prefix, bool prefix_is_log) {
  if (!named_like_generation(name, prefix, prefix_is_log)) return {};
  std::size_t from = name.starts_with(prefix) ? prefix.size() : prefix.rfind('.');
  std::string_view rest = name.substr(from);
  std::size_t first = rest.find_first_of("0123456789");
  if (first > 1) return {};
  std::size_t end = rest.find_first_not_of("0123456789", first);
  return std::string(rest.substr(first, end == std::string_view::npos ? end : end - first));
}

std::string joined(const std::string& dir, std::string_view name) {
  std::string path = dir;
  path += '/';
  path += name;
  return path;
}

bool prefix_is_log_name(const RunSettings& s) {
  std::string_view log = s.log_filename;
  std::size_t last = log.find_last_of(platform.separator == '/' ? "/" : "/\\");
  return log.substr(last == std::string_view::npos ? 0 : last + 1) == s.oldlog_pat;
}

RolledDirectory::RolledDirectory(const Rotation& r, RotationCase c, bool generation_names)
    : r_(r), case_(c), generation_names_(generation_names), dir_(open_directory(r.settings.oldlog_dir)) {
  const std::string& dir = r.settings.oldlog_dir;
  if (dir_) return;
  if (c == RotationCase::copied)
    fail(platform.rolled_status.directory,
         line("ERROR", platform.copied.directory, "Couldn't open the directory: ", dir));
  fail(k_status_log, line("ERROR", 570, "Couldn't open the directory: ", dir, ""));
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
    bool named = named_like_log(name, s.oldlog_pat) ||
                 (generation_names_ && named_like_generation(name, s.oldlog_pat, prefix_is_log_name(s)));
    if (is_dot_entry(name) || (copied && !named)) continue;
    entry = entry_status(dir_, name);
    if (!entry.ok) {
      if (entry_vanished(entry.error)) continue;
      if (copied)
        fail(platform.rolled_status.entry_status,
             line("ERROR", platform.copied.entry_status, "Cannot get ", name, " file size.\n"));
      fail(k_status_log,
           line("ERROR", 557, "Cannot get file ", joined(s.oldlog_dir, name), " details.\n"));
    }
    if (!is_own_file(name, entry)) return name;
    if (platform.has_inodes && entry.device == r_.log_status.device && entry.inode == r_.log_status.inode &&
        named_like_generation(name, s.oldlog_pat, prefix_is_log_name(s)))
      log_renamed_ = entry;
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
