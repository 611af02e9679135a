// Copying the log with -a so that a truncation, or the log written anew in place, while the run
// reads it is seen: lines read after it are not printed, or, where they may have been, it is said.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "engine/copy.h"
#include "platform/platform.h"

namespace skerrow {

// Looks at the log once, before the run decides whether it was rotated: its bytes around the
// recorded position (those before it that the record's check covers, and as many after it) and
// its first bytes. The decision and the copy then go by that one look, and the copy reads the
// watched bytes again to tell whether the log is still the file they were read from. It watches
// only with -a and only a regular log, which can be read at a position without taking bytes from
// a writer.
class LogWatch {
 public:
  // Reads the bytes through the log's descriptor and leaves the log at its start. Where the log
  // holds none from the position, nothing tells by content that it was copied, truncated and
  // written anew before the copy read it: the directory of its rolled logs (`rolled_dir`, where
  // given) must then keep its status until the first bytes printed are watched instead.
  LogWatch(Source& log, const FileStatus& status, bool all_rolled, std::int64_t position,
           const std::string& rolled_dir = {});
  // The log's bytes before the position, and its first bytes, as looked at; none when not watching.
  std::string_view bytes_before_position() const;
  std::string_view first_bytes() const { return first_; }
  // Moves the log to where the copy starts: the position looked at, or, after a rotation, the
  // log's start, which is then watched by its first bytes as looked at (or, for a log that held
  // none, by the first ones printed).
  void start_at(std::int64_t start);
  // True when the log is as the run looked at it: it still reaches the start and holds the
  // watched bytes. After a rotation a log that held none must hold none still, with nothing
  // written to it since: bytes written meanwhile may come after a copy that this run has not seen.
  bool as_looked(bool after_rotation);
  // Copies the log to its end as copy_to_end() does, which it is when nothing is watched or
  // nothing printed. Watching, it reads blocks and reads the watched bytes again before printing
  // each one: a block read after they changed is not printed, and the copy ends before it, so
  // that the next run goes on from there in the rolled copy. False when it ended so.
  bool copy(ReadBuffer& buffer, bool no_output);
  // As copy_whole_lines(), which it is when nothing is watched or nothing printed, then keeping
  // the bytes before where the copy ends as they were read to find that end. Watching, it copies
  // up to the last "\n" block by block as copy() does, and where the log changed under it ends
  // before the changed block, perhaps inside a line, as a rotation during the copy leaves the
  // next run to go on in the rolled copy. False when the log shrank under the copy without the
  // watched bytes changing.
  bool copy_whole_lines(ReadBuffer& buffer, bool no_output);
  // The log's bytes before `position`: those printed, where a watching copy ended there, since the
  // log itself may hold others by now (with no_output, those before the end as found); else read
  // from the log.
  std::string bytes_before(std::int64_t position);
  // After a copy that was not watched block by block: when the watched bytes, read again, are
  // not those any more, or the copy was `cut_short` by the log shrinking under it, says WARNING
  // 744 with the log's name. Moves the log's position.
  void say_if_rewritten(const std::string& log_name, bool cut_short);

 private:
  // True when the log still holds the watched bytes.
  bool unchanged();
  // With no bytes watched yet, true when the rolled logs' directory is as looked at; else true.
  bool rolled_dir_unchanged();
  // How a copy block by block ended: at its limit, where the data ended, or before a block read
  // after the watched bytes changed, which is not printed.
  enum class BlocksEnd { limit, data, changed };
  // Copies from the position up to `limit`, or the end, reading the watched bytes again before
  // printing each block, and keeps the bytes printed last for the record's check.
  BlocksEnd copy_blocks(ReadBuffer& buffer, std::optional<std::int64_t> limit);

  Source& log_;
  bool watching_;
  bool checked_each_block_ = false;
  FileStatus looked_;
  std::int64_t from_ = 0;
  std::int64_t position_ = 0;
  std::size_t length_ = 0;  // of the watched bytes, once all are read
  std::string bytes_;
  std::string first_;         // the log's first bytes as looked at
  std::string rolled_dir_;
  FileStatus rolled_dir_looked_;  // not ok where not taken
  // The last bytes before the position a watching copy ended at.
  std::optional<std::string> printed_tail_;
};

}  // namespace skerrow
