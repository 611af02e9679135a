#include "engine/whole_lines.h"

#include <algorithm>
#include <string>
#include <string_view>

#include "engine/offset_record.h"
#include "platform/platform.h"

namespace skerrow {
namespace {

// Bytes per backward read: one or two such reads find the end of any usual line.
constexpr std::int64_t k_scan_block = 64 << 10;

struct LineScan {
  std::int64_t line_end;  // just past the last "\n" found, or the scan's start
  std::int64_t end;       // where the data ended: short of the size where the file holds less
  std::string before;     // up to k_bytes_before bytes before line_end, as the scan read them
};

// Looks for the last "\n" between `from` and `end`, one block at a time from the end, then puts
// the descriptor back at the source's position.
LineScan scan_back(Source& source, std::int64_t from, std::int64_t end) {
  char block[k_scan_block];
  LineScan scan{from, end, {}};
  while (end > from) {
    std::int64_t start = std::max(from, end - k_scan_block);
    auto want = static_cast<std::size_t>(end - start);
    std::size_t got = seek_to(source.fd, start) ? read_full(source.fd, block, want) : 0;
    if (got != want) scan.end = std::min(scan.end, start + static_cast<std::int64_t>(got));
    std::size_t last = std::string_view(block, got).rfind('\n');
    if (last != std::string_view::npos) {
      scan.line_end = start + static_cast<std::int64_t>(last) + 1;
      std::int64_t tail_start = std::max<std::int64_t>(scan.line_end - k_bytes_before, 0);
      // Bytes before the block are read now, as the block was: not after the copy.
      if (tail_start < start) {
        scan.before.resize(static_cast<std::size_t>(start - tail_start));
        std::size_t early = seek_to(source.fd, tail_start) ? read_full(source.fd, scan.before.data(), scan.before.size()) : 0;
        scan.before.resize(early);
      }
      scan.before.append(block + (std::max(tail_start, start) - start), block + last + 1);
      break;
    }
    end = start;
  }
  seek_to(source.fd, source.position);
  return scan;
}

}  // namespace

std::int64_t last_line_end(Source& source, std::int64_t from) {
  FileStatus status = status_of(source.fd);
  if (!status.ok || !status.regular) return from;
  std::int64_t end = source.end >= 0 ? std::min(source.end, status.size) : status.size;
  return scan_back(source, from, end).line_end;
}

bool copy_whole_lines(Source& source, ReadBuffer& buffer, bool no_output, std::string* tail) {
  FileStatus status = status_of(source.fd);
  if (!status.ok || !status.regular) {
    copy_to_end(source, buffer, no_output);
    return true;
  }
  std::int64_t scanned = source.position;  // no "\n" lies between the position and here
  while (status.ok && status.size > scanned) {
    std::int64_t from = scanned;
    LineScan scan = scan_back(source, from, status.size);
    if (scan.end <= from) break;  // the size promised more than the data holds
    scanned = scan.end;
    if (scan.line_end > from) {
      if (no_output) seek_source(source, scan.line_end);
      else copy_up_to(source, buffer, scan.line_end);
      if (source.position != scan.line_end) return false;  // the log shrank under the copy
      if (tail) *tail = std::move(scan.before);
    }
    status = status_of(source.fd);
  }
  return true;
}

}  // namespace skerrow
