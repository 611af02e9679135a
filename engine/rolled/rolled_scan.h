// One pass over the rolled-log directory, as each rotation case looks at it.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "engine/rolled/recover.h"

namespace skerrow {

enum class RotationCase { copied, moved };

// True when an entry's name begins with the prefix of rolled logs and is longer than it.
bool named_like_log(const char* name, const std::string& prefix);

// The directory's name, '/' and an entry's name.
std::string joined(const std::string& dir, std::string_view name);

// Lists oldlog_dir once, in the system's order, and hands `take` each entry that the case looks
// at, with its status: in the copied case only the names that begin with oldlog_pat and are
// longer than it, in the moved case every entry, "." and ".." never. An entry that vanished, or
// is a dangling or looping link, is passed over; any other failure to take an entry's status
// ends the run with the case's message (ERROR 476 or 557), as does a directory that cannot be
// listed (ERROR 488 or 570).
void scan_rolled_dir(const Rotation& r, RotationCase c,
                     const std::function<void(const char* name, const FileStatus& entry)>& take);

}  // namespace skerrow
