// Copying the log with -a so that a truncation, or the log written anew in place, while the run
// reads it is seen: lines read after it are not printed, or, where they may have been, it is said.
#pragma once

#include <cstdint>
#include <string>

#include "engine/copy.h"
#include "platform/platform.h"

namespace skerrow {

// Keeps the log's bytes around the copy's start position as they are before the copy (those
// before it that the record's check covers, and as many after it, or, for a log that holds none
// yet, the first ones printed) and reads them again to tell whether the log is still the file
// they were read from. It watches only with -a and only a regular log, which can be read at a
// position without taking bytes from a writer.
class LogWatch {
 public:
  // Reads the bytes through the log's descriptor and leaves the log at `start`.
  LogWatch(Source& log, const FileStatus& status, bool all_rolled, std::int64_t start);
  // Copies the log to its end as copy_to_end() does, which it is when nothing is watched or
  // nothing printed. Watching, it reads blocks and reads the watched bytes again before printing
  // each one: a block read after they changed is not printed, and the copy ends before it, so
  // that the next run goes on from there in the rolled copy.
  void copy(ReadBuffer& buffer, bool no_output);
  // The watched bytes before the start, as the watch first read them; none when not watching.
  std::string bytes_before_start() const;
  // The log's bytes before `position`: those printed, where the watching copy ended there, since
  // the log itself may hold others by now; else read from the log.
  std::string bytes_before(std::int64_t position);
  // After a copy that was not watched block by block: when the watched bytes, read again, are
  // not those any more, or the copy was `cut_short` by the log shrinking under it, says WARNING
  // 744 with the log's name. Moves the log's position.
  void say_if_rewritten(const std::string& log_name, bool cut_short);

 private:
  // True when the log still holds the watched bytes.
  bool unchanged();

  Source& log_;
  bool watching_;
  bool checked_each_block_ = false;
  std::int64_t from_ = 0;
  std::int64_t start_ = 0;
  std::size_t length_ = 0;  // of the watched bytes, once all are read
  std::string bytes_;
  std::string printed_tail_;  // the last bytes before the position the watching copy ended at
};

}  // namespace skerrow
