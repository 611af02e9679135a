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

// Where the stream ends when the current log holds no "\n" yet (stream_ends_in_rolled): just
// past the last "\n" of the parts, in print order, or at the first part's start where none
// holds one; parts `bytes_of` cannot read are passed over. None where no part can be read, where
// a later run would read more than k_longest_wait bytes again to go on, or could not find the
// part again (README.md in this folder, "Waiting with -c").
std::optional<StreamEnd> find_stream_end(const Rotation& r, std::vector<StreamPart>& parts,
                                         const std::function<Generation*(std::size_t)>& bytes_of);

}  // namespace skerrow
