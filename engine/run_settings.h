// The values the front end hands to the tail engine: the eight of every run, in the order it
// hands them, then the options that go beyond them.
#pragma once

#include <cstdint>
#include <string>

namespace skerrow {

struct RunSettings {
  std::string log_filename;     // empty: not given
  std::string offset_filename;  // empty, then derived from the log's name
  std::string oldlog_dir;       // directory searched for rolled logs
  std::string oldlog_pat;       // name prefix of rolled logs, its last path component
  int no_offset_update = 0;     // -t: leave the offset file alone
  std::int32_t read_buffer_size = 4096;  // -r: bytes per read and per write
  int no_log_output = 0;        // -s: advance the offset file only
  int debug = 0;                // -b: Debug lines on standard error
  int complete_lines = 0;       // -c: print no line without its end
  int all_rolled = 0;           // -a: every generation rotated since the previous run
  int status = 0;               // --status: report what the run would print; print and change nothing
};

}  // namespace skerrow
