#include "engine/rolled/rolled_scan.h"

#include <cstring>

#include "build_platform.h"
#include "engine/fatal.h"
#include "engine/messages.h"

namespace skerrow {
namespace {

constexpr int k_status_moved = 72;  // every failure of the moved case

bool is_dot_entry(const char* name) { return !std::strcmp(name, ".") || !std::strcmp(name, ".."); }

// An open listing, closed however the scan ends.
struct Listing {
  explicit Listing(Directory* handle) : dir(handle) {}
  Listing(const Listing&) = delete;
  Directory* dir;
  ~Listing() { close_directory(dir); }
};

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

void scan_rolled_dir(const Rotation& r, RotationCase c,
                     const std::function<void(const char* name, const FileStatus& entry)>& take) {
  const RunSettings& s = r.settings;
  bool copied = c == RotationCase::copied;
  Directory* handle = open_directory(s.oldlog_dir);
  if (!handle) {
    if (copied)
      fail(platform.rolled_status.directory,
           line("ERROR", platform.copied.directory, "Couldn't open the directory: ", s.oldlog_dir));
    fail(k_status_moved, line("ERROR", 570, "Couldn't open the directory: ", s.oldlog_dir, ""));
  }
  Listing listing(handle);
  while (const char* name = next_entry(listing.dir)) {
    if (is_dot_entry(name) || (copied && !named_like_log(name, s.oldlog_pat))) continue;
    FileStatus entry = entry_status(listing.dir, name);
    if (!entry.ok) {
      if (entry_vanished(entry.error)) continue;
      if (copied)
        fail(platform.rolled_status.entry_status,
             line("ERROR", platform.copied.entry_status, "Cannot get ", name, " file size.\n"));
      fail(k_status_moved,
           line("ERROR", 557, "Cannot get file ", joined(s.oldlog_dir, name), " details.\n"));
    }
    take(name, entry);
  }
}

}  // namespace skerrow
