#include "engine/rolled/listing.h"

#include <algorithm>
#include <cerrno>
#include <string>
#include <string_view>
#include <unordered_set>

#include "build_platform.h"
#include "engine/console.h"
#include "engine/messages.h"

namespace skerrow {
namespace {

struct FileId {
  std::uint64_t device, inode;
  bool operator==(const FileId&) const = default;
};

FileId id_of(const FileStatus& st) { return {st.device, st.inode}; }

struct FileIdHash {
  std::size_t operator()(const FileId& id) const {
    return std::hash<std::uint64_t>()(id.inode ^ (id.device * 0x9e3779b97f4a7c15));
  }
};

// The listed file, opened under its name, when that still leads to it: a regular file with the
// listed device and inode number. One that cannot be opened for another reason is kept without a
// source, so that its loss is announced if it matters.
std::optional<RolledFile> open_listed(const RolledDirectory& dir, const char* name,
                                      const FileStatus& listed, bool holds) {
  RolledFile file{name, listed, nullptr, Compression::none, holds};
  int fd = dir.open(name);
  if (fd == -1) {
    if (entry_vanished(errno) || errno == ELOOP) return std::nullopt;
    return file;
  }
  file.source = std::make_unique<Source>(fd);
  FileStatus opened = status_of(fd);
  if (!opened.ok || !opened.regular ||
      (platform.has_inodes && (opened.device != listed.device || opened.inode != listed.inode)))
    return std::nullopt;
  file.source->end = opened.size;
  file.compression = compression_of(fd);
  return file;
}

// A gzip file whose plain original, named like the log, is still in the directory (held, or listed
// there now) is being made from it: it is left out, and the original is read.
void leave_out_compressions_under_way(std::vector<RolledFile>& files, const RolledDirectory& dir,
                                      const std::string& prefix) {
  auto original_there = [&](const RolledFile& gz) {
    std::string original = gz.name.substr(0, gz.name.size() - 3);
    return named_like_generation(original, prefix, false) &&
           (std::any_of(files.begin(), files.end(), [&](const RolledFile& f) { return f.name == original; }) ||
            dir.holds_file(original.c_str()));
  };
  std::vector<std::string> under_way;
  for (const RolledFile& f : files)
    if (f.name.ends_with(".gz") && original_there(f)) under_way.push_back(f.name);
  std::erase_if(files, [&](const RolledFile& f) {
    return std::find(under_way.begin(), under_way.end(), f.name) != under_way.end();
  });
  // The others are done, but one whose original went away during the listing may have been opened
  // while it was still written: taken as it is now, with the size and modification time its
  // original gave it, not the half written file's.
  for (RolledFile& f : files) {
    if (!f.source || !f.name.ends_with(".gz")) continue;
    FileStatus now = status_of(f.source->fd);
    if (!now.ok || (now.size == f.status.size && now.mtime_ns == f.status.mtime_ns)) continue;
    f.status.size = now.size;
    f.status.mtime_ns = now.mtime_ns;
    f.source->end = now.size;
    f.compression = compression_of(f.source->fd);
  }
}

}  // namespace

Snapshot list_generations(const Rotation& r, RotationCase c, std::int64_t since) {
  const RunSettings& s = r.settings;
  bool moved = c == RotationCase::moved;
  Snapshot snapshot;
  std::optional<RolledFile> moved_log;
  std::vector<RolledFile> held;  // a heap with the first rotated on top
  auto first_on_top = [](const RolledFile& a, const RolledFile& b) { return rotated_before(b, a); };
  auto leave_out = [&](const FileStatus& st) {
    if (!snapshot.left_out || rotated_before(*snapshot.left_out, st)) snapshot.left_out = st;
  };
  // The files held open. A second name of one that was let go is let go too: nothing rotated
  // before what is held comes in.
  std::unordered_set<FileId, FileIdHash> seen;
  bool log_named = prefix_is_log_name(s);
  RolledDirectory dir(r, c, !log_named);
  FileStatus entry;
  while (const char* name = dir.next(entry)) {
    if (!entry.regular) continue;
    bool generation = named_like_generation(name, s.oldlog_pat, log_named);
    bool holds = moved && entry.device == r.log_status.device && entry.inode == r.record.saved_inode &&
                 entry.birth_ns <= since;
    // An empty file holds nothing, unless it is a gzip file whose compression has only begun:
    // done by the end of the listing, it may be the moved log.
    bool empty = entry.size == 0 && !std::string_view(name).ends_with(".gz");
    if (!holds && !generation && s.debug && named_like_log(name, s.oldlog_pat))
      say(line("Debug", 745, "Not named as a rotation names a rolled log, passed over: ", name));
    if (!holds && (empty || !generation)) continue;
    if (platform.has_inodes && seen.count(id_of(entry))) continue;
    if (!holds) {
      // What was rotated before the moved log was read before the previous run's position.
      if (moved_log && !rotated_before(moved_log->status, entry)) continue;
      if (held.size() == k_open_limit && !rotated_before(held.front().status, entry)) {
        leave_out(entry);
        continue;
      }
    }
    std::optional<RolledFile> file = open_listed(dir, name, entry, holds);
    if (!file) continue;
    if (platform.has_inodes) seen.insert(id_of(entry));
    if (holds) {
      moved_log = std::move(file);
      std::erase_if(held, [&](const RolledFile& f) {
        if (rotated_before(*moved_log, f)) return false;
        seen.erase(id_of(f.status));
        return true;
      });
      std::make_heap(held.begin(), held.end(), first_on_top);
      continue;
    }
    if (held.size() == k_open_limit) {
      std::pop_heap(held.begin(), held.end(), first_on_top);
      leave_out(held.back().status);
      seen.erase(id_of(held.back().status));
      held.pop_back();
    }
    held.push_back(std::move(*file));
    std::push_heap(held.begin(), held.end(), first_on_top);
  }
  if (moved_log) held.push_back(std::move(*moved_log));
  leave_out_compressions_under_way(held, dir, s.oldlog_pat);
  std::stable_sort(held.begin(), held.end(),
                   [](const RolledFile& a, const RolledFile& b) { return rotated_before(a, b); });
  snapshot.files = std::move(held);
  return snapshot;
}

}  // namespace skerrow
