#include "engine/rolled/all_rolled.h"

#include <algorithm>
#include <cerrno>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "build_platform.h"
#include "engine/rolled/compression.h"
#include "engine/console.h"
#include "engine/rolled/generation.h"
#include "engine/messages.h"
#include "engine/rolled/rolled_scan.h"
#include "engine/rolled/stream_end.h"
#include "engine/rolled/tail_check.h"

namespace skerrow {
namespace {

// Generations held open at once besides the moved log. More generations than this since one run
// are read from the last rotated on, and the loss of the others is announced.
constexpr std::size_t k_open_limit = 256;

struct RolledFile {
  std::string name;
  FileStatus status;  // as listed
  // The listed file, opened when it was listed, ending at the size it had then; none when it
  // could not be opened.
  std::unique_ptr<Source> source;
  Compression compression;  // from its first bytes
  bool holds_record;  // the moved log itself: the saved device and inode, made before the run
};

// When a file was made, or, where the system does not keep that, when it was last written.
std::int64_t made_ns(const FileStatus& st) { return st.birth_ns ? st.birth_ns : st.mtime_ns; }

// The order of rotation: a generation was last written before the next one was.
bool rotated_before(const FileStatus& a, const FileStatus& b) {
  if (a.mtime_ns != b.mtime_ns) return a.mtime_ns < b.mtime_ns;
  return a.birth_ns < b.birth_ns;
}

bool rotated_before(const RolledFile& a, const RolledFile& b) { return rotated_before(a.status, b.status); }

// Made and written since the previous run.
bool new_since(const FileStatus& st, std::int64_t since) {
  return made_ns(st) >= since && st.mtime_ns >= since;
}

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

// The generations as the directory held them when it was listed, in the order of rotation.
struct Snapshot {
  std::vector<RolledFile> files;
  std::optional<FileStatus> left_out;  // the last rotated of those left out for k_open_limit
  bool any_named_like_log = false;  // a regular file named like the log was listed
};

// A file last written after this run took the log's status was rotated after the log that this
// run prints: it comes after the log's bytes, so the next run prints it, after the rest of the log.
bool written_after_log(const RolledFile& f, const Rotation& r) {
  return f.status.mtime_ns > r.log_status.mtime_ns;
}

// True for a file last written after the holder but made before it, where the system keeps birth
// times: not a generation rotated after the holder but another log whose name begins with the
// log's (app.log.err). A gzip holder was made when it was compressed, which tells nothing here.
bool made_before_holder(const RolledFile& f, const RolledFile& holder) {
  return f.status.birth_ns && holder.status.birth_ns && holder.compression == Compression::none &&
         f.status.birth_ns < holder.status.birth_ns;
}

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

// A compressed file whose plain original, named like the log, is still in the directory (held, or
// listed there now) is being made from it: it is left out, and the original is read.
void leave_out_compressions_under_way(std::vector<RolledFile>& files, const RolledDirectory& dir,
                                      const std::string& prefix) {
  auto original_there = [&](const RolledFile& compressed) {
    std::string_view name = compressed.name;
    std::string original(name.substr(0, name.size() - compressed_suffix(name).size()));
    return named_like_log(original.c_str(), prefix) &&
           (std::any_of(files.begin(), files.end(), [&](const RolledFile& f) { return f.name == original; }) ||
            dir.holds_file(original.c_str()));
  };
  std::vector<std::string> under_way;
  for (const RolledFile& f : files)
    if (!compressed_suffix(f.name).empty() && original_there(f)) under_way.push_back(f.name);
  std::erase_if(files, [&](const RolledFile& f) {
    return std::find(under_way.begin(), under_way.end(), f.name) != under_way.end();
  });
  // The others are done, but one whose original went away during the listing may have been opened
  // while it was still written: taken as it is now, with the size and modification time its
  // original gave it, not the half written file's.
  for (RolledFile& f : files) {
    if (!f.source || compressed_suffix(f.name).empty()) continue;
    FileStatus now = status_of(f.source->fd);
    if (!now.ok || (now.size == f.status.size && now.mtime_ns == f.status.mtime_ns)) continue;
    f.status.size = now.size;
    f.status.mtime_ns = now.mtime_ns;
    f.source->end = now.size;
    f.compression = compression_of(f.source->fd);
  }
}

// Lists the directory once and opens each file that can matter as it is listed: the moved log (by
// device and inode number, made before the previous run) and the regular files named like the
// log that hold something, never the run's own files, and one file under several names (where
// files have inode numbers) once. Held open are the moved log and, of the others, those rotated
// after it, at most k_open_limit of them, the last rotated; then compressions under way are left
// out.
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
  RolledDirectory dir(r, c);
  FileStatus entry;
  while (const char* name = dir.next(entry)) {
    if (!entry.regular) continue;
    if (named_like_log(name, s.oldlog_pat)) snapshot.any_named_like_log = true;
    bool holds = moved && entry.device == r.log_status.device && entry.inode == r.record.saved_inode &&
                 entry.birth_ns <= since;
    // An empty file holds nothing, unless it is a compressed file whose compression has only
    // begun: done by the end of the listing, it may be the moved log.
    bool empty = entry.size == 0 && compressed_suffix(name).empty();
    if (!holds && (empty || !named_like_log(name, s.oldlog_pat))) continue;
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

// The opened file as the bytes it holds, read from its start: through its format's decoder when
// it is compressed; none when it cannot be read here.
std::unique_ptr<Generation> generation_of(RolledFile& f) {
  if (!f.source || (f.compression != Compression::none && !build_reads(f.compression))) return nullptr;
  seek_to(f.source->fd, 0);
  f.source->position = 0;
  if (f.compression != Compression::none)
    return std::make_unique<CompressedGeneration>(*f.source, f.compression);
  return std::make_unique<PlainGeneration>(*f.source);
}

// True when the generation's bytes before `position` are those the record's check describes.
// A gzip file is then read up to the position, where its printing goes on from.
bool holds_position(Generation* g, const OffsetRecord& record) {
  return g && tail_check(g->bytes_before(record.saved_position)) == record.saved_check;
}

// Prints a generation from `from` to its end, or up to `limit`; not clean when it cannot be read,
// or not that far.
CopyEnd print_generation(const Rotation& r, const RolledFile& f, Generation* g, std::int64_t from,
                         std::optional<std::int64_t> limit) {
  const RunSettings& s = r.settings;
  if (s.debug)
    say(line("Debug", 743, "Rolled log is here: ", joined(s.oldlog_dir, f.name),
             ", from " + std::to_string(from) + "\n"));
  if (!g) return {from, false};
  if (limit) return g->copy_between(from, *limit, r.buffer, s.no_log_output);
  return print_rolled(r, *g, from);
}

// A copy of the log that the log still holds, not yet truncated (a copytruncate under way): it
// begins with the log's first bytes as the run looked at them, and the log still holds its last
// bytes where the copy has them. The log prints those bytes, so the copy is not printed.
bool still_in_log(const Rotation& r, RolledFile& f) {
  std::int64_t first = static_cast<std::int64_t>(r.log_first_bytes.size());
  if (first == 0 || !f.source || f.compression != Compression::none || f.source->end < first)
    return false;
  PlainGeneration copy(*f.source);
  if (copy.bytes_before(first) != r.log_first_bytes) return false;
  std::int64_t end = f.source->end;
  bool held = PlainGeneration(r.log).bytes_before(end) == copy.bytes_before(end);
  seek_source(r.log, 0);
  return held;
}

// With the position at 0 nothing of the holder was printed, so when no generation holds it, what
// was made and written since the previous run is all there is to print, but for a file made since
// that holds bytes written before (a gzip file, a copy that kept the time): the holder, written
// while the previous run ran, or a generation printed before and compressed since; which of the
// two cannot be told.
bool cannot_be_placed(RolledFile& g, std::int64_t since) {
  if (made_ns(g.status) < since || new_since(g.status, since)) return false;
  std::unique_ptr<Generation> bytes = generation_of(g);
  // A file that cannot be read here may hold bytes.
  if (!bytes) return true;
  return !bytes->bytes_before(1).empty();
}

// WARNING 741. A directory that holds no regular file named like the log is most likely not
// where the rolled logs go (logrotate's olddir), so the line says that -d names where they are.
std::string lost_warning(const RunSettings& s, bool any_named_like_log) {
  std::string tail = " was rotated away before this run and is lost";
  if (!any_named_like_log)
    tail += "; " + name_text(s.oldlog_dir) + " holds no rolled log of it (give -d where they are)";
  return line("WARNING", 741, "Some of ", s.log_filename, tail + ".\n");
}

bool directory_changed(const std::string& dir, std::int64_t since) {
  FileStatus status = status_of_name(dir);
  return status.ok && status.mtime_ns >= since;
}

}  // namespace

bool recover_all_rolled(const Rotation& r, std::int64_t previous_run_ns,
                        std::optional<OffsetRecord>& rolled_end) {
  const RunSettings& s = r.settings;
  const OffsetRecord& record = r.record;
  const FileStatus& log = r.log_status;
  std::int64_t since = previous_run_ns;
  bool checked = has_position_check(record, log);
  // With a check the bytes before the position tell whether the log is still the one the record
  // describes: the recorded size may come from a status taken just before a truncation, of a
  // log that the previous run then printed after it.
  bool shrunk = log.size < record.saved_position || (!checked && log.size < record.saved_size);

  std::optional<RotationCase> rotation;
  Snapshot snapshot;
  bool listed = false;
  if (platform.has_inodes && (record.saved_inode != log.inode || log.birth_ns > since)) {
    rotation = RotationCase::moved;
  } else if (shrunk || (checked && tail_check(r.log_before_position) != record.saved_check)) {
    rotation = RotationCase::copied;
  } else if (!checked && directory_changed(s.oldlog_dir, since)) {
    snapshot = list_generations(r, RotationCase::copied, since);
    listed = true;
    // Only a file made and written since: an older generation compressed since holds nothing new.
    if (std::any_of(snapshot.files.begin(), snapshot.files.end(),
                    [&](const RolledFile& g) { return new_since(g.status, since); }))
      rotation = RotationCase::copied;
  }
  if (!rotation) return true;

  bool moved = *rotation == RotationCase::moved;
  if (s.debug) {
    if (moved) say(line("Debug", 540, "Log file has moved!, Log dir is: ", s.oldlog_dir));
    else say(line("Debug", platform.copied.begin, "Log file has copied/smaller!, Log dir is: ", s.oldlog_dir));
  }
  if (!listed) snapshot = list_generations(r, *rotation, since);
  std::vector<RolledFile>& generations = snapshot.files;

  // The generation that holds the recorded position: the moved log itself; or else one whose
  // bytes the check recognises, moved or copied, plain or gzip, on any device: of those made
  // since the previous run the first rotated, else of the others the last rotated (a file made
  // before the offset file's time holds the position when the offset file was restored from a
  // copy); with no check, the first made and written since the previous run, which after a move
  // only a compressed file can be (a plain one is a later generation). The bytes that the
  // check read stay for the printing, so that a gzip file is not read up to the position twice.
  std::unique_ptr<Generation> holder_bytes;
  auto recognised = [&](RolledFile& g) {
    holder_bytes = generation_of(g);
    return holds_position(holder_bytes.get(), record);
  };
  bool by_check = false;
  auto find_holder = [&] {
    auto holder = std::find_if(generations.begin(), generations.end(),
                               [](const RolledFile& g) { return g.holds_record; });
    by_check = holder == generations.end() && checked;
    if (holder == generations.end() && !checked)
      holder = std::find_if(generations.begin(), generations.end(), [&](const RolledFile& g) {
        return new_since(g.status, since) && (!moved || g.compression != Compression::none);
      });
    if (by_check) {
      holder = std::find_if(generations.begin(), generations.end(), [&](RolledFile& g) {
        return made_ns(g.status) >= since && recognised(g);
      });
      if (holder == generations.end()) {
        auto older = std::find_if(generations.rbegin(), generations.rend(), [&](RolledFile& g) {
          return made_ns(g.status) < since && recognised(g);
        });
        if (older != generations.rend()) holder = std::prev(older.base());
      }
    }
    return holder;
  };
  auto holder = find_holder();
  if (holder == generations.end()) {
    // A file renamed while the directory was listed can be missed under both its names (the
    // moved log as its gzip file is renamed on by the next rotation): one more listing.
    holder_bytes.reset();
    snapshot = list_generations(r, *rotation, since);
    holder = find_holder();
  }

  bool found = holder != generations.end();
  // A generation left out for the limit was rotated after the holder, or none holds the position
  // (at position 0: one that cannot be placed is there, or a generation was left out).
  bool lost = found ? snapshot.left_out && rotated_before(holder->status, *snapshot.left_out)
                    : record.saved_position > 0 || snapshot.left_out ||
                          std::any_of(generations.begin(), generations.end(), [&](RolledFile& g) {
                            return cannot_be_placed(g, since);
                          });
  // What is printed, in order, each from `from` on; a part's bytes are read when first needed.
  std::vector<RolledFile*> files;
  std::vector<StreamPart> parts;
  // A generation written after the run looked at the log holds bytes the log held then: the log
  // was rotated again since, and its bytes now come after that generation's.
  bool log_rotated_since_look = false;
  auto printed_after = [&](RolledFile& g) {
    if (!written_after_log(g, r)) return !still_in_log(r, g);
    log_rotated_since_look = true;
    return false;
  };
  auto print_later = [&](RolledFile& g, std::int64_t from) {
    files.push_back(&g);
    parts.push_back({g.status, from, nullptr});
  };
  if (found) {
    print_later(*holder, record.saved_position);
    parts.front().bytes = by_check ? std::move(holder_bytes) : generation_of(*holder);
    for (auto next = holder + 1; next != generations.end(); ++next)
      if (!made_before_holder(*next, *holder) && printed_after(*next)) print_later(*next, 0);
  } else {
    if (s.debug) say("Debug 742 - No rolled log holds the recorded position\n");
    // What was made or last written before the previous run was read by it.
    for (RolledFile& g : generations)
      if (new_since(g.status, since) && printed_after(g)) print_later(g, 0);
  }
  auto bytes_of = [&](std::size_t i) {
    if (!parts[i].bytes) parts[i].bytes = generation_of(*files[i]);
    return parts[i].bytes.get();
  };
  // With -c the stream's end may lie in a generation: it is printed up to `cut` and the last.
  std::size_t count = parts.size();
  std::optional<std::int64_t> cut;
  if (stream_ends_in_rolled(r))
    if (std::optional<StreamEnd> end = find_stream_end(r, parts, bytes_of)) {
      count = end->part + 1;
      cut = end->position;
    }
  for (std::size_t i = 0; i < count; ++i) {
    bool last = cut && i + 1 == count;
    CopyEnd end = print_generation(r, *files[i], bytes_of(i), parts[i].from, last ? cut : std::nullopt);
    if (!end.clean) lost = true;
    // Where the stream ends when the log turns out to be rotated again since the run looked at
    // it: a later look finds this generation by its check or inode number and goes on from its
    // end.
    if (!cut && i + 1 == count && parts[i].bytes && found_again(r, parts[i].status, end.position))
      rolled_end = record_into(r, *parts[i].bytes, parts[i].status.inode, end.position, parts[i].status.size);
    if (!last) parts[i].bytes.reset();
  }
  if (lost) say(lost_warning(s, snapshot.any_named_like_log));
  if (cut) {
    StreamPart& part = parts[count - 1];
    r.record = record_into(r, *part.bytes, part.status.inode, *cut, part.status.size);
    return false;
  }
  if (log_rotated_since_look && rolled_end) {
    r.record = *rolled_end;
    return false;
  }
  r.record.saved_position = 0;  // the current log, from its start
  return true;
}

}  // namespace skerrow
