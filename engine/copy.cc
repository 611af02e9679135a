#include "engine/copy.h"

#include <algorithm>
#include <new>
#include <string_view>

#include "engine/console.h"
#include "engine/fatal.h"
#include "platform/platform.h"

namespace skerrow {
namespace {

// Largest span handed to the kernel at once.
constexpr std::int64_t k_span_limit = std::int64_t{1} << 30;

// Every full chunk that lies inside the source's size is certain to be read whole, so those
// chunks go through the kernel without passing the buffer. Whatever remains, or whatever the
// kernel declines, is left to the buffered loop, which also reports any write failure.
void move_whole_chunks(Source& source, std::int32_t chunk) {
  for (;;) {
    FileStatus status = status_of(source.fd);
    if (!status.ok || !status.regular) return;
    std::int64_t span = (status.size - source.position) / chunk * chunk;
    if (span <= 0) return;
    while (span > 0) {
      std::int64_t moved = fast_copy(source.fd, k_stdout, std::min(span, k_span_limit));
      if (moved <= 0) return;
      source.position += moved;
      span -= moved;
    }
  }
}

// With no output, where the copy would end is found without reading what lies before the last
// byte the size promises: the reads go on from there. A size that promises more than the data
// holds (a sysfs file says 4096 for a few bytes) sends them back to where the copy would start.
void skip_to_end(Source& source, ReadBuffer& buffer) {
  char* data = buffer.data.get();
  std::int64_t start = source.position;
  FileStatus status = status_of(source.fd);
  if (status.ok && status.regular && status.size > start) {
    seek_source(source, status.size - 1);
    if (read_chunk(source, data, 1) != 1) seek_source(source, start);
  }
  auto chunk = static_cast<std::size_t>(buffer.size);
  while (read_chunk(source, data, chunk) == chunk) {
  }
}

}  // namespace

std::size_t read_chunk(Source& source, char* data, std::size_t n) {
  std::size_t got = read_full(source.fd, data, n);
  source.position += static_cast<std::int64_t>(got);
  return got;
}

std::size_t read_full(int fd, char* data, std::size_t n) {
  std::size_t got = 0;
  while (got < n) {
    std::int64_t step = read_some(fd, data + got, n - got);
    if (step <= 0) break;
    got += static_cast<std::size_t>(step);
  }
  return got;
}

ReadBuffer::ReadBuffer(std::int32_t bytes)
    : size(bytes), data(new (std::nothrow) char[static_cast<std::size_t>(bytes) + 1]) {
  if (!data) fail(2, "Memory error");
}

void Source::close() {
  if (fd != -1) close_file(fd);
  fd = -1;
}

void seek_source(Source& source, std::int64_t offset) {
  // However far past the end, there is nothing to copy; the file system may refuse to go there.
  FileStatus status = status_of(source.fd);
  if (status.ok && status.regular && offset > status.size) offset = status.size;
  if (seek_to(source.fd, offset)) source.position = offset;
}

void copy_to_end(Source& source, ReadBuffer& buffer, bool no_output) {
  if (no_output) return skip_to_end(source, buffer);
  move_whole_chunks(source, buffer.size);
  auto chunk = static_cast<std::size_t>(buffer.size);
  for (;;) {
    std::size_t got = read_chunk(source, buffer.data.get(), chunk);
    deliver(std::string_view(buffer.data.get(), got));
    if (got != chunk) return;
  }
}

}  // namespace skerrow
