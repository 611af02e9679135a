// Every generation of the log rotated since the previous run, oldest first (option -a).
#pragma once

#include <cstdint>
#include <optional>

#include "engine/rolled/recover.h"

namespace skerrow {

// Runs after a previous run that left a whole record, written at `previous_run_ns` (the offset
// file's modification time), and first decides whether the log was rotated since:
//  - moved: the log has another inode number, or its own was given to a log made since;
//  - copied: the log is smaller than what was read of it, or its bytes before the position are
//    not those the record's check describes, or (with no check to go by) a copy of it was made
//    since, while the directory changed.
// After a rotation it prints the rest of the generation that the record points into, then every
// later generation whole, in the order in which they were rotated (by modification time, then
// birth time), and points saved_position at the current log's start. Without one it leaves the
// record as it is and lists no directory where the check or the directory's time tells. When
// bytes that the previous run had not printed are in no file it can read, it says so once
// (WARNING 741) and goes on. Directory failures end the run as in the two single cases.
// With -c, where the current log holds no "\n" yet (stream_ends_in_rolled), the output ends just
// past the last "\n" of what it prints of the generations (find_stream_end), and the record
// points there, into that generation: false then, and the current log is left for a later run.
// After a copytruncate a generation that the log still holds (a copy not yet truncated) is not
// printed: the log prints it. `rolled_end` is set to the record of the end of the last generation
// printed, where a later run can find it again: where the stream ends if the log is not as the
// run looked at it.
bool recover_all_rolled(const Rotation& r, std::int64_t previous_run_ns,
                        std::optional<OffsetRecord>& rolled_end);

}  // namespace skerrow
