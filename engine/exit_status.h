// The exit statuses of the run's failures, named once (the values of sysexits.h).
#pragma once

#include "engine/fatal.h"

namespace skerrow {

inline constexpr int k_status_memory = 2;
inline constexpr int k_status_usage = 64;       // EX_USAGE: a command line that is no run
inline constexpr int k_status_data = 65;        // EX_DATAERR: no log, no offset file, a bad value
inline constexpr int k_status_log = 72;         // EX_OSFILE: the log or a moved log cannot be read
inline constexpr int k_status_io = 74;          // EX_IOERR: the bytes or the record cannot be delivered
inline constexpr int k_status_held = 75;        // EX_TEMPFAIL: another run holds the offset file
inline constexpr int k_status_permission = 77;  // EX_NOPERM

// Ends the run when memory for a buffer or a decoder cannot be had: "Memory error", status 2.
[[noreturn]] inline void fail_memory() { fail(k_status_memory, "Memory error"); }

}  // namespace skerrow
