// With -a -c: where the one stream of rolled generations and the current log stops for now.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "engine/rolled/rotation.h"

namespace skerrow {

// A generation as the run prints it: from `from` to its end.
struct StreamPart {
  const FileStatus& status;  // as listed: device, inode number, size
  std::int64_t from;
  std::unique_ptr<Generation> bytes;  // none until it is first read
};

struct StreamEnd {
  std::size_t part;       // the last part printed
  std::int64_t position;  // the part is printed up to here, just past its last "\n"
};

// The most a later run reads again of the generations to go on from where the stream ends in
// them: past it, the stream does not wait there (README.md in this folder, "Waiting with -c").
inline constexpr std::int64_t k_longest_wait = 1 << 20;

// Where the stream ends when the current log holds no "\n" yet (stream_ends_in_rolled): in the
// last part, in print order, that holds a "\n" in what is printed of it, just past that "\n";
// or, where none does, in the first part at its start, so that nothing is printed. Parts that
// `bytes_of` cannot read are passed over. None when no part can be read; where a later run would
// read more than k_longest_wait bytes of the parts again to go on (what lies after the end, and
// in gzip data what lies before it too): they are then printed whole, an unfinished last line
// included; and where a later run could not find the part again: on another device than the log,
// with no check of the bytes before the position to find it by. A part passed over keeps no bytes: it is read again when
// printed.
std::optional<StreamEnd> find_stream_end(const Rotation& r, std::vector<StreamPart>& parts,
                                         const std::function<Generation*(std::size_t)>& bytes_of);

}  // namespace skerrow
