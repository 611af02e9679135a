// Every generation of the log rotated since the previous run, oldest first (option -a).
#pragma once

#include <cstdint>

#include "engine/rolled/rotation.h"

namespace skerrow {

// After a previous run that left a whole record, written at `previous_run_ns`: finds whether
// and how the log was rotated since, and prints the rest of the generation that holds the
// recorded position, then every later one whole, in the order of rotation. Nothing rotated:
// nothing printed, nothing found. The steps and their warnings: README.md in this folder.
Recovered recover_all_rolled(const Rotation& r, std::int64_t previous_run_ns);

}  // namespace skerrow
