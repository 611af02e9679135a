// Recovering the unread rest of the one rolled log a rotation left, without -a.
#pragma once

#include "engine/rolled/rotation.h"

namespace skerrow {

// The log was copied away and truncated in place: prints the newest plain rolled log whose name
// begins with oldlog_pat from the recorded position on.
Recovered recover_copied_log(const Rotation& r);

// The log was moved away and a new one started: prints the rolled log that still carries the
// recorded inode number, on the log's device, from the recorded position on.
Recovered recover_moved_log(const Rotation& r);

}  // namespace skerrow
