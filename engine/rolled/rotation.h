// The run's context as every step after a rotation reads it, what a recovery hands back, and
// the helpers the steps share (README.md in this folder).
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "engine/copy.h"
#include "engine/offset_record.h"
#include "engine/rolled/generation.h"
#include "engine/run_settings.h"
#include "platform/platform.h"

namespace skerrow {

// One look at the log. The offset file and standard output are never rolled logs; their status
// is not ok when there is none. With -a, the log's bytes as looked at: those the record's check
// covers and its first ones.
struct Rotation {
  const RunSettings& settings;
  Source& log;                   // open at its start, not yet read
  const FileStatus& log_status;  // of the open log
  const OffsetRecord& record;    // the previous run's, as this look found it
  ReadBuffer& buffer;
  const FileStatus& offset_status;
  const FileStatus& output_status;
  std::string_view log_before_position;
  std::string_view log_first_bytes;
};

// What a recovery printed, from which the run decides its record.
struct Recovered {
  bool rotated = false;  // rolled logs were printed: the current log follows from its start
  // The output ended in a rolled log, where the record points; the current log waits.
  std::optional<OffsetRecord> ended_in_rolled;
  // With -a, the end of the last generation printed, where a later run can find it again.
  std::optional<OffsetRecord> rolled_end;
};

// Prints a rolled log from `from` to its end; its last line goes on in the next file (on
// Windows a newline follows it).
CopyEnd print_rolled(const Rotation& r, Generation& rolled, std::int64_t from);

// True when a later run can find a rolled log again by a record of `position` in it: by its
// device and inode number, or by the check of the bytes before it.
bool found_again(const Rotation& r, const FileStatus& rolled, std::int64_t position);

// With -c: true when the output must end in a rolled log, as the current log holds no "\n" from
// its position on, and a later run can find that log by its inode number.
bool stream_ends_in_rolled(const Rotation& r);

// A record of `position` in a rolled log with inode number `inode` and size `size` (at least the
// position); with -a, where the layout keeps one, the check of the bytes before the position.
OffsetRecord record_into(const Rotation& r, Generation& rolled, std::uint64_t inode, std::int64_t position,
                         std::int64_t size);

}  // namespace skerrow
