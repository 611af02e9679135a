// Every generation of the log rotated since the previous run, oldest first (option -a).
#pragma once

#include <cstdint>
#include <optional>

#include "engine/rolled/recover.h"

namespace skerrow {

// Runs after a previous run that left a whole record, written at `previous_run_ns` (the offset
// file's modification time). When the log was rotated since (moved: another inode number, or a
// log made since; copied: smaller than what was read of it, its bytes before the position not
// those the check describes, or, with no check, a copy made since), it prints the rest of the
// generation that holds the recorded position, then every later generation whole, in the order
// of rotation, and points saved_position at the current log's start; without one it leaves the
// record as it is. The steps and which of their decisions warn (WARNING 741, 744):
// engine/rolled/README.md. False where the record points into a generation instead and the
// current log is left for a later run: with -c, where the stream ends there; where a generation
// came after the run's look at the log; after a listing that never settled. `rolled_end` is set
// to the record of the end of the last generation printed, where a later run can find it again.
// Directory failures end the run as in the two single cases.
bool recover_all_rolled(const Rotation& r, std::int64_t previous_run_ns,
                        std::optional<OffsetRecord>& rolled_end);

}  // namespace skerrow
