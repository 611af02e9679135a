// The tail run: print what was appended to the log since the previous run and record how far
// the output went.
#pragma once

#include "engine/run_settings.h"

namespace skerrow {

// Runs once and returns 0 after a complete run; every failure throws Fatal with its message
// and status.
int check_log(const RunSettings& settings);

}  // namespace skerrow
