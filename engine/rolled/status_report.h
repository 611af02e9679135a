// The report of --status: what the record holds and what the run would print, noted by the run
// as it goes with its output counted instead of printed, and printed when it has ended.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "engine/copy.h"
#include "engine/offset_file.h"
#include "engine/rolled/compression.h"
#include "engine/run_settings.h"

namespace skerrow {

// While it lives, with `on`, the output is counted instead of written and the run is noted for
// its report; when it goes, however the run ended, the output is written again.
class StatusReporting {
 public:
  explicit StatusReporting(bool on);
  ~StatusReporting();
  StatusReporting(const StatusReporting&) = delete;
  StatusReporting& operator=(const StatusReporting&) = delete;
};

// The log as the run opened it, and the record it read: none on a first run. Reads the log's
// bytes before the position to tell whether the record's check matches them, and leaves the log
// at its start again.
void note_log_and_record(const RunSettings& s, Source& log, const FileStatus& log_status,
                         const OffsetFile& offset_file, const OffsetRecord* record);

// How the log was rotated since the previous run ("moved to NAME", ...); said once per text.
void note_rotation(const std::string& text);

// A copy of the file `name` (stored as `format`) from `from` to `to` in its own bytes; what it
// printed is what the output count grew by since the previous copy noted.
void note_copy(std::string_view name, Compression format, std::int64_t from, std::int64_t to);

// A log that is not a regular file, whose bytes the run would take from it to count them.
void note_uncounted(const std::string& log_name);

// Bytes that a run would not print and no later run could, and why.
void note_lost(std::string_view text);

// A WARNING line of the run: on standard error, or, for the report, among what is lost.
void warn(std::string_view line);

// Writes the report to standard output (ERROR 731 when it cannot); nothing when there is none.
void print_status_report(const RunSettings& s);

}  // namespace skerrow
