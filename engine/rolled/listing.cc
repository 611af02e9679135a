#include "engine/rolled/listing.h"

#include <algorithm>
#include <cerrno>
#include <functional>
#include <memory>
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

// The name a compressed file's plain original has, when `name` is that of a generation with a
// suffix of its own added (".gz", or logrotate's compressext, whatever it is: ".zstd", ".gzip");
// else empty. Which format it holds, if any, its first bytes tell.
std::string original_name(const std::string& name, const std::string& prefix, bool prefix_is_log) {
  std::size_t dot = name.rfind('.');
  if (dot == std::string::npos || dot + 1 == name.size()) return {};
  std::string original = name.substr(0, dot);
  return named_like_generation(original, prefix, prefix_is_log) ? original : std::string();
}

// A compression's first bytes are written first: a file shorter than this may be one under way
// that holds no magic number yet.
constexpr std::int64_t k_magic_length = 6;

// True when the file is being made, or was made, by compressing the plain file `original`: what
// it holds so far, uncompressed, is the start of the original's bytes; or it holds too little to
// show its format yet. Where this build cannot read its format, the names alone tell. A plain
// file is no compression, and a compressed one that holds other bytes after a first line that
// every file begins with is another generation.
bool made_from(RolledFile& compressed, RolledFile& original) {
  if (compressed.compression == Compression::none) return compressed.status.size < k_magic_length;
  if (!build_reads(compressed.compression)) return true;
  std::unique_ptr<Generation> part = generation_of(compressed), whole = generation_of(original);
  return part && whole && part->is_start_of(*whole);
}

// A compressed file whose plain original, a generation named as it without its suffix, is still in
// the directory (held, or there now) is being made from it: it is left out, and the original is
// read. A plain file of that name that holds other bytes is another generation (a rotation
// renamed the files while they were listed): both are kept.
void leave_out_compressions_under_way(std::vector<RolledFile>& files, const RolledDirectory& dir,
                                      const std::string& prefix, bool prefix_is_log) {
  // A compressed file opened while it was still written is taken as it is now, with the size and
  // modification time its original gave it once done, not the half written file's: what it holds
  // is compared with the original's bytes then.
  for (RolledFile& f : files) {
    if (!f.source || original_name(f.name, prefix, prefix_is_log).empty()) continue;
    FileStatus now = status_of(f.source->fd);
    if (!now.ok || (now.size == f.status.size && now.mtime_ns == f.status.mtime_ns)) continue;
    f.status.size = now.size;
    f.status.mtime_ns = now.mtime_ns;
    f.source->end = now.size;
    f.compression = compression_of(f.source->fd);
  }
  auto under_way = [&](RolledFile& compressed) {
    std::string name = original_name(compressed.name, prefix, prefix_is_log);
    if (name.empty()) return false;
    auto held = std::find_if(files.begin(), files.end(), [&](const RolledFile& f) { return f.name == name; });
    if (held != files.end()) return made_from(compressed, *held);
    FileStatus listed = dir.status_of_entry(name.c_str());
    if (!listed.regular) return false;
    std::optional<RolledFile> original = open_listed(dir, name.c_str(), listed, false);
    return original && original->source && made_from(compressed, *original);
  };
  std::vector<std::string> left_out;
  for (RolledFile& f : files)
    if (under_way(f)) left_out.push_back(f.name);
  std::erase_if(files, [&](const RolledFile& f) {
    return std::find(left_out.begin(), left_out.end(), f.name) != left_out.end();
  });
}

// What one listing found of the files named like the log, by name and identity, in any order:
// two listings that found the same files have the same digest.
struct Digest {
  std::size_t count = 0;
  std::uint64_t sum = 0;
  bool operator==(const Digest&) const = default;
  void add(std::string_view name, const FileStatus& st) {
    std::uint64_t h = std::hash<std::string_view>()(name);
    for (std::uint64_t v : {st.device, st.inode, static_cast<std::uint64_t>(st.birth_ns)})
      h = (h ^ v) * 0x100000001b3;
    h ^= h >> 31;
    sum += h * 0x9e3779b97f4a7c15;
    ++count;
  }
};

// One listing's generations as they come: the moved log, and a heap of the others rotated after
// it, at most k_open_limit, with the first rotated on top.
class Listing {
 public:
  Listing(const Rotation& r, RotationCase c, const RunTime& since) : r_(r), case_(c), since_(since) {}
  // Lists the directory once; true when its modification and change times did not move meanwhile.
  bool list();
  Snapshot snapshot() &&;
  const Digest& digest() const { return digest_; }

 private:
  void take(RolledDirectory& dir, const char* name, const FileStatus& entry);
  bool holds_position(const RolledDirectory& dir, const char* name, const FileStatus& entry) const;
  void hold(RolledFile file);
  void leave_out(const FileStatus& st) {
    if (!left_out_ || rotated_before(*left_out_, st)) left_out_ = st;
  }
  static bool first_on_top(const RolledFile& a, const RolledFile& b) { return rotated_before(b, a); }

  const Rotation& r_;
  RotationCase case_;
  RunTime since_;
  bool log_named_ = prefix_is_log_name(r_.settings);
  std::optional<RolledFile> moved_log_;
  std::vector<RolledFile> held_;
  std::optional<FileStatus> left_out_;
  std::optional<FileStatus> log_renamed_;
  bool any_named_like_log_ = false;
  // The files held open. A second name of one that was let go is let go too: nothing rotated
  // before what is held comes in.
  std::unordered_set<FileId, FileIdHash> seen_;
  Digest digest_;
};

// True when the listed file holds the recorded position's bytes as the record's check describes
// them, or the record has no check. A birth time does not tell the moved log from a file given its
// freed inode number (gzip frees it) before the previous run ended: the check does.
bool Listing::holds_position(const RolledDirectory& dir, const char* name, const FileStatus& entry) const {
  if (!has_position_check(r_.record, r_.log_status)) return true;
  std::optional<RolledFile> file = open_listed(dir, name, entry, true);
  std::unique_ptr<Generation> bytes = file ? generation_of(*file) : nullptr;
  return holds_checked_bytes(r_.record, bytes.get());
}

bool Listing::list() {
  RolledDirectory dir(r_, case_, true);
  FileStatus before = dir.status();
  FileStatus entry;
  while (const char* name = dir.next(entry)) take(dir, name, entry);
  // The moved log may be the original of a compressed file under way.
  if (moved_log_) held_.push_back(std::move(*moved_log_));
  leave_out_compressions_under_way(held_, dir, r_.settings.oldlog_pat, log_named_);
  log_renamed_ = dir.log_renamed();
  FileStatus after = dir.status();
  return before.ok && after.ok && before.mtime_ns == after.mtime_ns && before.ctime_ns == after.ctime_ns;
}

void Listing::take(RolledDirectory& dir, const char* name, const FileStatus& entry) {
  const RunSettings& s = r_.settings;
  if (!entry.regular) return;
  bool generation = named_like_generation(name, s.oldlog_pat, log_named_);
  if (generation || named_like_log(name, s.oldlog_pat)) any_named_like_log_ = true;
  bool holds = case_ == RotationCase::moved && entry.device == r_.log_status.device &&
               entry.inode == r_.record.saved_inode && !since_.after(entry.birth_ns) &&
               holds_position(dir, name, entry);
  if (!holds && !generation) {
    if (s.debug && named_like_log(name, s.oldlog_pat))
      say(line("Debug", 745, "Not named as a rotation names a rolled log, passed over: ", name));
    return;
  }
  digest_.add(name, entry);
  // An empty file holds nothing, unless it is a compressed file whose compression has only
  // begun: done by the end of the listing, it may be the moved log.
  bool empty = entry.size == 0 && original_name(name, s.oldlog_pat, log_named_).empty();
  if ((!holds && empty) || (platform.has_inodes && seen_.count(id_of(entry)))) return;
  if (!holds) {
    // What was rotated before the moved log was read before the previous run's position.
    if (moved_log_ && !rotated_before(moved_log_->status, entry)) return;
    if (held_.size() == k_open_limit && !rotated_before(held_.front().status, entry)) {
      leave_out(entry);
      return;
    }
  }
  std::optional<RolledFile> file = open_listed(dir, name, entry, holds);
  if (!file) return;
  file->mark = rotation_mark(name, s.oldlog_pat, log_named_);
  if (platform.has_inodes) seen_.insert(id_of(entry));
  hold(std::move(*file));
}

void Listing::hold(RolledFile file) {
  if (file.holds_record) {
    moved_log_ = std::move(file);
    std::erase_if(held_, [&](const RolledFile& f) {
      if (rotated_before(*moved_log_, f)) return false;
      seen_.erase(id_of(f.status));
      return true;
    });
    std::make_heap(held_.begin(), held_.end(), first_on_top);
    return;
  }
  if (held_.size() == k_open_limit) {
    std::pop_heap(held_.begin(), held_.end(), first_on_top);
    leave_out(held_.back().status);
    seen_.erase(id_of(held_.back().status));
    held_.pop_back();
  }
  held_.push_back(std::move(file));
  std::push_heap(held_.begin(), held_.end(), first_on_top);
}

Snapshot Listing::snapshot() && {
  std::stable_sort(held_.begin(), held_.end(),
                   [](const RolledFile& a, const RolledFile& b) { return rotated_before(a, b); });
  return {std::move(held_), left_out_, true, log_renamed_, any_named_like_log_};
}

}  // namespace

Snapshot list_generations(const Rotation& r, RotationCase c, const RunTime& since) {
  std::optional<Digest> previous;
  for (int listings = 1;; ++listings) {
    Listing listing(r, c, since);
    bool unchanged = listing.list();
    if (unchanged || (previous && *previous == listing.digest())) return std::move(listing).snapshot();
    if (listings == k_listings) {
      Snapshot snapshot = std::move(listing).snapshot();
      snapshot.settled = false;
      return snapshot;
    }
    previous = listing.digest();
  }
}

}  // namespace skerrow
