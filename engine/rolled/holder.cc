#include "engine/rolled/holder.h"

#include <algorithm>

namespace skerrow {
namespace {

// True when the generation's bytes go on to `position`, or it cannot be read here (it may); its
// bytes, once read that far, are kept in `bytes` for the printing to go on from.
bool reaches(std::int64_t position, RolledFile& g, std::unique_ptr<Generation>& bytes) {
  if (position <= 0) return true;
  bytes = generation_of(g);
  if (!bytes) return true;
  auto wanted = static_cast<std::size_t>(std::min<std::int64_t>(position, k_bytes_before));
  if (bytes->bytes_before(position).size() == wanted) return true;
  bytes.reset();
  return false;
}

}  // namespace

Holder find_holder(const OffsetRecord& record, const FileStatus& log, std::vector<RolledFile>& generations, bool moved,
                   const RunTime& since) {
  auto index = [&](auto it) { return static_cast<std::size_t>(it - generations.begin()); };
  Holder holder{generations.size(), nullptr};
  auto moved_log = std::find_if(generations.begin(), generations.end(),
                                [](const RolledFile& g) { return g.holds_record; });
  if (moved_log != generations.end()) return {index(moved_log), nullptr};
  if (!has_position_check(record, log)) {
    auto by_time = std::find_if(generations.begin(), generations.end(), [&](const RolledFile& g) {
      return new_since(g.status, since) && (!moved || g.compression != Compression::none);
    });
    // A file that ends before the recorded position does not hold it (the record points at the
    // end of a generation deleted since, and a later one was made since): no file does.
    if (by_time != generations.end() && !reaches(record.saved_position, *by_time, holder.bytes)) return holder;
    holder.at = index(by_time);
    holder.by_time = true;
    return holder;
  }
  // A compressed file is read up to the position by the check, where its printing goes on from.
  auto recognised = [&](RolledFile& g) {
    holder.bytes = generation_of(g);
    return holds_checked_bytes(record, holder.bytes.get());
  };
  // Of those made since, one written since too comes first: a check of bytes that every new log
  // begins with (a header line) recognises more than one file, and one last written before the
  // previous run but made since is most often an older generation compressed since.
  auto made_since = generations.end();
  for (bool written_since : {true, false}) {
    if (made_since == generations.end())
      made_since = std::find_if(generations.begin(), generations.end(), [&](RolledFile& g) {
        return !since.before(made_ns(g.status)) && since.before(g.status.mtime_ns) != written_since &&
               recognised(g);
      });
  }
  if (made_since != generations.end()) {
    holder.at = index(made_since);
    return holder;
  }
  auto older = std::find_if(generations.rbegin(), generations.rend(), [&](RolledFile& g) {
    return since.before(made_ns(g.status)) && recognised(g);
  });
  if (older != generations.rend()) holder.at = index(older.base()) - 1;
  else holder.bytes.reset();
  return holder;
}

}  // namespace skerrow
