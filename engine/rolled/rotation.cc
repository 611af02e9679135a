#include "engine/rolled/rotation.h"

#include <algorithm>

#include "build_platform.h"
#include "engine/console.h"
#include "engine/whole_lines.h"

namespace skerrow {

CopyEnd print_rolled(const Rotation& r, Generation& rolled, std::int64_t from) {
  const RunSettings& s = r.settings;
  CopyEnd end = rolled.copy_from(from, r.buffer, s.no_log_output);
  if (!s.no_log_output && platform.newline_after_rolled) deliver("\n");
  return end;
}

bool found_again(const Rotation& r, const FileStatus& rolled, std::int64_t position) {
  return platform.has_inodes &&
         (rolled.device == r.log_status.device || (has_check(platform.record) && position > 0));
}

bool stream_ends_in_rolled(const Rotation& r) {
  return r.settings.complete_lines && platform.has_inodes && !platform.newline_after_rolled &&
         r.log_status.regular && last_line_end(r.log, r.log.position) <= r.log.position;
}

OffsetRecord record_into(const Rotation& r, Generation& rolled, std::uint64_t inode, std::int64_t position,
                         std::int64_t size) {
  OffsetRecord record{inode, position, std::max(size, position)};
  if (r.settings.all_rolled && has_check(platform.record))
    record.saved_check = tail_check(rolled.bytes_before(position));
  return record;
}

}  // namespace skerrow
