#include "engine/rolled/stream_end.h"

#include <algorithm>

namespace skerrow {

std::optional<StreamEnd> find_stream_end(const Rotation& r, std::vector<StreamPart>& parts,
                                         const std::function<Generation*(std::size_t)>& bytes_of) {
  std::optional<StreamEnd> end;
  std::int64_t read_again = 0;  // by a later run that goes on from the end
  for (std::size_t i = parts.size(); i-- > 0;) {
    Generation* bytes = bytes_of(i);
    if (!bytes) continue;
    std::int64_t from = std::max<std::int64_t>(parts[i].from, 0);
    end = StreamEnd{i, bytes->last_line_end(from)};
    std::int64_t data_end = bytes->data_end();
    read_again += bytes->read_from_start() ? data_end : data_end - end->position;
    if (read_again > k_longest_wait) return std::nullopt;
    if (end->position > from) break;
    parts[i].bytes.reset();  // one reader at a time, however many parts hold no "\n"
  }
  if (end && !found_again(r, parts[end->part].status, end->position)) return std::nullopt;
  return end;
}

}  // namespace skerrow
