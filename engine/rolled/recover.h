// Recovering the unread rest of a rolled log after a rotation.
#pragma once

#include "engine/copy.h"
#include "engine/rolled/generation.h"
#include "engine/offset_record.h"
#include "engine/run_settings.h"
#include "platform/platform.h"

namespace skerrow {

// What a recovery works on: the run's settings, the current log (not yet read, at its start)
// and its status from the start of the run, the previous run's record and the read buffer, and
// the status of the offset file and of standard output (not ok when there is none), which are
// never rolled logs.
struct Rotation {
  const RunSettings& settings;
  Source& log;
  const FileStatus& log_status;
  OffsetRecord& record;
  ReadBuffer& buffer;
  const FileStatus& offset_status;
  const FileStatus& output_status;
};

// Prints a rolled log from `from` to its end and ends it as the run's output wants: one newline
// after it on Windows; with -c, a newline where its last line has none.
CopyEnd print_rolled(const Rotation& r, Generation& rolled, std::int64_t from);

// The log was copied away and truncated in place: prints the newest rolled log whose name
// begins with oldlog_pat from saved_position on, then points saved_position at the current
// log's start.
void recover_copied_log(const Rotation& rotation);

// The log was moved away and a new one started: prints the rolled log that still carries the
// saved inode number (on the log's device) from saved_position on, then points saved_position
// at the current log's start.
void recover_moved_log(const Rotation& rotation);

}  // namespace skerrow
