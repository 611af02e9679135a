#include "engine/rolled/all_rolled.h"

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "build_platform.h"
#include "engine/rolled/compression.h"
#include "engine/console.h"
#include "engine/rolled/generation.h"
#include "engine/messages.h"
#include "engine/rolled/rolled_scan.h"
#include "engine/rolled/tail_check.h"

namespace skerrow {
namespace {

struct RolledFile {
  std::string path;
  FileStatus status;
  Compression compression;
  bool holds_record;  // the moved log itself: the saved device and inode, made before the run
};

// When a file was made, or, where the system does not keep that, when it was last written.
std::int64_t made_ns(const FileStatus& st) { return st.birth_ns ? st.birth_ns : st.mtime_ns; }

// The order of rotation: a generation was last written before the next one was.
bool rotated_before(const RolledFile& a, const RolledFile& b) {
  if (a.status.mtime_ns != b.status.mtime_ns) return a.status.mtime_ns < b.status.mtime_ns;
  return a.status.birth_ns < b.status.birth_ns;
}

// The regular files that the case considers, the current log never: the moved log by device and
// inode number, and the files named like the log that were made since the previous run (a file
// made within the same clock tick counts as made since). Several names of one file (where files
// have inode numbers) count once.
std::vector<RolledFile> list_generations(const Rotation& r, RotationCase c, std::int64_t since) {
  const RunSettings& s = r.settings;
  std::vector<RolledFile> found;
  scan_rolled_dir(r, c, [&](const char* name, const FileStatus& entry) {
    std::string path = joined(s.oldlog_dir, name);
    bool holds = c == RotationCase::moved && entry.device == r.log_status.device &&
                 entry.inode == r.record.saved_inode && entry.birth_ns <= since;
    bool named = named_like_log(name, s.oldlog_pat) && made_ns(entry) >= since;
    if (!entry.regular || (!holds && !named) || is_same_file(r.log_status, s.log_filename, entry, path))
      return;
    for (RolledFile& g : found)
      if (platform.has_inodes && g.status.device == entry.device && g.status.inode == entry.inode) {
        g.holds_record = g.holds_record || holds;
        return;
      }
    found.push_back({path, entry, compression_of(path), holds});
  });
  std::stable_sort(found.begin(), found.end(), rotated_before);
  return found;
}

// The rolled file opened for reading, as the bytes it holds: through zlib when it is gzip.
class OpenRolled {
 public:
  explicit OpenRolled(const RolledFile& f) : source_(open_for_reading(f.path)) {
    if (source_.fd == -1 || f.compression == Compression::other) return;
    if (f.compression == Compression::gzip) generation_ = std::make_unique<GzipGeneration>(source_);
    else generation_ = std::make_unique<PlainGeneration>(source_);
  }
  Generation* operator->() const { return generation_.get(); }
  Generation& operator*() const { return *generation_; }
  explicit operator bool() const { return generation_ != nullptr; }

 private:
  Source source_;
  std::unique_ptr<Generation> generation_;
};

// True when the opened file's bytes before `position` are those the record's check describes.
// A gzip file is then read up to the position, where its printing goes on from.
bool holds_position(const OpenRolled& rolled, const OffsetRecord& record) {
  return rolled && tail_check(rolled->bytes_before(record.saved_position)) == record.saved_check;
}

// Prints an opened generation from `from` to its end; false when it cannot be read, or not to
// its end.
bool print_generation(const Rotation& r, const RolledFile& f, const OpenRolled& rolled,
                      std::int64_t from) {
  const RunSettings& s = r.settings;
  if (s.debug) say(line("Debug", 743, "Rolled log is here: ", f.path, ", from " + std::to_string(from) + "\n"));
  return rolled && print_rolled(r, *rolled, from).clean;
}

bool directory_changed(const std::string& dir, std::int64_t since) {
  FileStatus status = status_of_name(dir);
  return status.ok && status.mtime_ns >= since;
}

}  // namespace

void recover_all_rolled(const Rotation& r, std::int64_t previous_run_ns) {
  const RunSettings& s = r.settings;
  const OffsetRecord& record = r.record;
  const FileStatus& log = r.log_status;
  std::int64_t since = previous_run_ns;
  bool checked = has_check(platform.record) && record.saved_check != 0 && record.saved_position > 0 &&
                 log.regular;
  bool shrunk = log.size < record.saved_size || log.size < record.saved_position;

  std::optional<RotationCase> rotation;
  std::vector<RolledFile> generations;
  bool listed = false;
  if (platform.has_inodes && (record.saved_inode != log.inode || log.birth_ns > since)) {
    rotation = RotationCase::moved;
  } else if (shrunk || (checked && tail_check(PlainGeneration(r.log).bytes_before(
                                       record.saved_position)) != record.saved_check)) {
    rotation = RotationCase::copied;
  } else if (!checked && directory_changed(s.oldlog_dir, since)) {
    generations = list_generations(r, RotationCase::copied, since);
    listed = true;
    if (std::any_of(generations.begin(), generations.end(),
                    [&](const RolledFile& g) { return made_ns(g.status) > since; }))
      rotation = RotationCase::copied;
  }
  if (!rotation) return;

  bool moved = *rotation == RotationCase::moved;
  if (s.debug) {
    if (moved) say(line("Debug", 540, "Log file has moved!, Log dir is: ", s.oldlog_dir));
    else say(line("Debug", platform.copied.begin, "Log file has copied/smaller!, Log dir is: ", s.oldlog_dir));
  }
  if (!listed) generations = list_generations(r, *rotation, since);

  // The generation that holds the recorded position: the moved log itself, or else the first
  // that the check recognises; with no check, the first written since the previous run. Only a
  // compressed file can hold a moved log under another inode number. The one that the check
  // opened stays open for the printing, so that a gzip file is not read up to the position twice.
  std::unique_ptr<OpenRolled> checked_file;
  auto holder = std::find_if(generations.begin(), generations.end(),
                             [](const RolledFile& g) { return g.holds_record; });
  if (holder == generations.end())
    holder = std::find_if(generations.begin(), generations.end(), [&](const RolledFile& g) {
      if (moved && g.compression == Compression::none) return false;
      if (!checked) return g.status.mtime_ns >= since;
      checked_file = std::make_unique<OpenRolled>(g);
      return holds_position(*checked_file, record);
    });

  bool lost = holder == generations.end();
  auto next = generations.begin();
  if (lost) {
    if (s.debug) say("Debug 742 - No rolled log holds the recorded position\n");
  } else {
    // Set only by the check that picked the holder, and then it is the holder's.
    if (!checked_file) checked_file = std::make_unique<OpenRolled>(*holder);
    lost = !print_generation(r, *holder, *checked_file, record.saved_position);
    next = holder + 1;
  }
  for (; next != generations.end(); ++next) {
    // Without the holder, what was last written before the previous run was read by it.
    if (holder == generations.end() && next->status.mtime_ns < since) continue;
    if (!print_generation(r, *next, OpenRolled(*next), 0)) lost = true;
  }
  if (lost)
    say(line("WARNING", 741, "Some of ", s.log_filename, " was rotated away before this run and is lost.\n"));
  r.record.saved_position = 0;  // the current log, from its start
}

}  // namespace skerrow
