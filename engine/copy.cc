#include "engine/copy.h"

#include <algorithm>
#include <limits>
#include <new>
#include <string_view>

#include "engine/console.h"
#include "engine/exit_status.h"
#include "platform/platform.h"

namespace skerrow {
namespace {

// The size to go by: the file's, or the source's end where that comes first.
std::int64_t readable_size(const Source& source, const FileStatus& status) {
  return source.end >= 0 ? std::min(status.size, source.end) : status.size;
}

// Largest span handed to the kernel at once.
constexpr std::int64_t k_span_limit = std::int64_t{1} << 30;
// Bytes per read and write where the kernel will not copy (an output opened for appending): as
// many as a whole-file copier moves at once.
constexpr std::size_t k_bulk = 256 << 10;
// The kernel moves whole pages to and from memory that starts on a page markedly faster.
constexpr std::size_t k_page = 4096;

// Moves `span` bytes, all inside the source's size, through memory in pieces of k_bulk bytes,
// a page-aligned block of its own whatever the read buffer's size or alignment. A read that
// comes up short met the end of a log that shrank meanwhile, where the chunked copy would have
// ended too: false then.
bool move_through_memory(Source& source, std::int64_t span) {
  std::unique_ptr<char[]> bulk(new (std::nothrow) char[k_bulk + k_page]);
  if (!bulk) return true;  // the buffered loop goes on without it
  void* start = bulk.get();
  std::size_t room = k_bulk + k_page;
  char* data = static_cast<char*>(std::align(k_page, k_bulk, start, room));
  while (span > 0) {
    auto want = static_cast<std::size_t>(std::min<std::int64_t>(span, static_cast<std::int64_t>(k_bulk)));
    std::size_t got = read_chunk(source, data, want);
    deliver(std::string_view(data, got));
    if (got != want) return false;
    span -= static_cast<std::int64_t>(got);
  }
  return true;
}

// Every full chunk that lies inside the source's size and before `limit` is certain to be read
// whole, so those chunks go through the kernel without passing the buffer, or, where the kernel
// declines from the start, through a block of k_bulk bytes. Whatever remains is left to the
// buffered loop, which also reports any write failure. False when the copy has ended here.
bool move_whole_chunks(Source& source, std::int32_t chunk, std::int64_t limit) {
  bool kernel_copies = true;
  for (;;) {
    FileStatus status = status_of(source.fd);
    if (!status.ok || !status.regular) return true;
    std::int64_t span = (std::min(readable_size(source, status), limit) - source.position) / chunk * chunk;
    if (span <= 0) return true;
    if (output_count()) {  // counted, not printed: the bytes need not be read
      std::int64_t from = source.position;
      seek_source(source, from + span);
      count_passed_over(source.position - from);
      if (source.position == from) return true;
      continue;
    }
    if (!kernel_copies) {
      if (!move_through_memory(source, span)) return false;
      continue;
    }
    for (bool first = true; span > 0; first = false) {
      std::int64_t moved = fast_copy(source.fd, k_stdout, std::min(span, k_span_limit));
      if (moved <= 0) {
        if (!first || moved == 0) return true;
        kernel_copies = false;
        break;
      }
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
  if (status.ok && status.regular && readable_size(source, status) > start) {
    seek_source(source, readable_size(source, status) - 1);
    if (read_chunk(source, data, 1) != 1) seek_source(source, start);
  }
  auto chunk = static_cast<std::size_t>(buffer.size);
  while (read_chunk(source, data, chunk) == chunk) {
  }
}

}  // namespace

std::size_t read_chunk_at(Source& source, std::int64_t at, char* data, std::size_t n) {
  seek_source(source, at);
  if (source.position != at) return 0;  // beyond the end
  return read_chunk(source, data, n);
}

std::size_t read_chunk(Source& source, char* data, std::size_t n) {
  if (source.end >= 0) {
    std::int64_t left = std::max<std::int64_t>(source.end - source.position, 0);
    n = static_cast<std::size_t>(std::min(left, static_cast<std::int64_t>(n)));
  }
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
  if (!data) fail_memory();
}

void Source::close() {
  if (fd != -1) close_file(fd);
  fd = -1;
}

void seek_source(Source& source, std::int64_t offset) {
  // However far past the end, there is nothing to copy; the file system may refuse to go there.
  FileStatus status = status_of(source.fd);
  if (status.ok && status.regular && offset > readable_size(source, status))
    offset = readable_size(source, status);
  if (seek_to(source.fd, offset)) source.position = offset;
}

void copy_to_end(Source& source, ReadBuffer& buffer, bool no_output) {
  if (no_output) return skip_to_end(source, buffer);
  copy_up_to(source, buffer, std::numeric_limits<std::int64_t>::max());
}

void copy_up_to(Source& source, ReadBuffer& buffer, std::int64_t limit) {
  if (!move_whole_chunks(source, buffer.size, limit)) return;
  while (source.position < limit) {
    auto want = static_cast<std::size_t>(std::min<std::int64_t>(limit - source.position, buffer.size));
    std::size_t got = read_chunk(source, buffer.data.get(), want);
    deliver(std::string_view(buffer.data.get(), got));
    if (got != want) return;
  }
}

}  // namespace skerrow
