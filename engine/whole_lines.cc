#include "engine/whole_lines.h"

#include <algorithm>
#include <string_view>

#include "engine/console.h"
#include "platform/platform.h"

namespace skerrow {
namespace {

bool is_positionable(const Source& source) {
  FileStatus status = status_of(source.fd);
  return status.ok && status.regular;
}

// Prints the source's bytes from `from` to `to` again, through the buffer, then goes back to
// where the reads stood. Returns where the printing ended: short of `to` when the log shrank.
std::int64_t print_again(Source& source, ReadBuffer& buffer, std::int64_t from, std::int64_t to) {
  std::int64_t resume = source.position;
  char* data = buffer.data.get();
  std::int64_t at = from;
  if (seek_to(source.fd, from)) {
    while (at < to) {
      auto want = static_cast<std::size_t>(std::min<std::int64_t>(to - at, buffer.size));
      std::size_t got = read_full(source.fd, data, want);
      deliver(std::string_view(data, got));
      at += static_cast<std::int64_t>(got);
      if (got != want) break;
    }
  }
  seek_to(source.fd, resume);
  return at;
}

// Moves the source back from its position to just past the last "\n" after `start`, or to
// `start` when there is none, reading backwards one buffer at a time.
void back_to_line_end(Source& source, ReadBuffer& buffer, std::int64_t start) {
  char* data = buffer.data.get();
  std::int64_t end = source.position;
  while (end > start) {
    std::int64_t from = std::max<std::int64_t>(start, end - buffer.size);
    std::size_t got = seek_to(source.fd, from) ? read_full(source.fd, data, static_cast<std::size_t>(end - from)) : 0;
    std::size_t last = std::string_view(data, got).rfind('\n');
    if (last != std::string_view::npos) return seek_source(source, from + static_cast<std::int64_t>(last) + 1);
    end = from;
  }
  seek_source(source, start);
}

}  // namespace

void copy_whole_lines(Source& source, ReadBuffer& buffer, bool no_output) {
  std::int64_t printed = source.position;  // all before it is printed and ends a line
  if (!is_positionable(source)) return copy_to_end(source, buffer, no_output);
  if (no_output) {
    copy_to_end(source, buffer, true);
    return back_to_line_end(source, buffer, printed);
  }
  char* data = buffer.data.get();
  auto chunk = static_cast<std::size_t>(buffer.size);
  for (;;) {
    std::int64_t at = source.position;
    std::size_t got = read_chunk(source, data, chunk);
    std::size_t last = std::string_view(data, got).rfind('\n');
    if (last != std::string_view::npos) {
      std::int64_t line_end = at + static_cast<std::int64_t>(last) + 1;
      if (printed == at) {
        deliver(std::string_view(data, last + 1));
        printed = line_end;
      } else {
        printed = print_again(source, buffer, printed, line_end);
        if (printed != line_end) break;
      }
    }
    if (got != chunk) break;
  }
  seek_source(source, printed);
}

bool ends_a_line(Source& source, std::int64_t start) {
  if (source.position <= start) return true;
  char last = '\n';
  std::int64_t resume = source.position;
  if (seek_to(source.fd, resume - 1)) read_full(source.fd, &last, 1);
  seek_to(source.fd, resume);
  return last == '\n';
}

}  // namespace skerrow
