// Recovering the unread rest of a rolled log after a rotation.
#pragma once

#include <string_view>

#include "engine/copy.h"
#include "engine/rolled/generation.h"
#include "engine/offset_record.h"
#include "engine/run_settings.h"
#include "platform/platform.h"

namespace skerrow {

// What a recovery works on: the run's settings, the current log (not yet read, at its start)
// and its status from the start of the run, the previous run's record and the read buffer, the
// status of the offset file and of standard output (not ok when there is none), which are never
// rolled logs, and, with -a, the log's bytes as the run looked at them: those before the recorded
// position and its first ones.
struct Rotation {
  const RunSettings& settings;
  Source& log;
  const FileStatus& log_status;
  OffsetRecord& record;
  ReadBuffer& buffer;
  const FileStatus& offset_status;
  const FileStatus& output_status;
  std::string_view log_before_position;
  std::string_view log_first_bytes;
};

// Prints a rolled log from `from` to its end as the start of one stream with what follows it:
// nothing is added to its last line, which the next file's first bytes continue; only on
// Windows one newline follows it.
CopyEnd print_rolled(const Rotation& r, Generation& rolled, std::int64_t from);

// True when a later run can find a rolled log, with the status `rolled`, again by a record of
// `position` in it: by its device and inode number, or else by the check of the bytes before it.
bool found_again(const Rotation& r, const FileStatus& rolled, std::int64_t position);

// With -c: true when the stream's end must lie in a rolled log, since the current log holds no
// "\n" from its position on yet, and a later run can find that rolled log again by its inode
// number (false without them, and on Windows, which ends a rolled log's rest with a newline).
bool stream_ends_in_rolled(const Rotation& r);

// A record of `position` in a rolled log, `rolled` with inode number `inode` and size `size` (at
// least the position); with -a, where the layout keeps one, with the check of its bytes before
// the position.
OffsetRecord record_into(const Rotation& r, Generation& rolled, std::uint64_t inode, std::int64_t position,
                         std::int64_t size);

// With -c a rolled log's rest and the current log are one stream, and only its end waits for
// its "\n". True when that end lies in the rolled log, open as `rolled`, because the current log
// holds no "\n" from its position on yet: the rolled log is then printed from `from` up to just
// past its last "\n", and the record points there, into the rolled log (its inode number and
// size; with -a its check), so that the next run goes on from there as after any rotation (the
// moved case finds it by its inode number). False, with nothing done, where the current log
// goes on with the stream, and where the next run could not find the rolled log by its inode
// number (a build without them, a rolled log on another device; Windows ends a rolled log's
// rest with a newline anyway).
bool end_stream_in_rolled(const Rotation& r, Source& rolled, std::int64_t from);

// The log was copied away and truncated in place: prints the newest rolled log whose name
// begins with oldlog_pat from saved_position on, then points saved_position at the current
// log's start. False when the run's output ended in the rolled log (end_stream_in_rolled): the
// record points there then, and the current log is left for a later run.
bool recover_copied_log(const Rotation& rotation);

// The log was moved away and a new one started: prints the rolled log that still carries the
// saved inode number (on the log's device) from saved_position on, then points saved_position
// at the current log's start. False as for recover_copied_log.
bool recover_moved_log(const Rotation& rotation);

}  // namespace skerrow
