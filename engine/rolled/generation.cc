/*
 * Serves the bytes of a rolled log by uncompressed position, from a plain file or through a
 * CompressedReader. The shared helpers rest on read_at, which each kind supplies in its own way. A
 * plain file is read at the offset asked for, while compressed data only runs forward, so going
 * back means decoding again from the first byte. To spare that, the compressed side keeps the last
 * bytes it read in step with the reader's position. The copies report the position they reached,
 * and for compressed data whether decoding failed and why.
 */
#include "engine/rolled/generation.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <new>
#include <string_view>

#include "engine/console.h"
#include "engine/exit_status.h"
#include "engine/whole_lines.h"
#include "platform/platform.h"

namespace skerrow {
namespace {

// Decompressed bytes are read and go out in blocks of this size, whatever the run's buffer size:
// no more writes than the formats' own tools make, and no more memory beside the decoder's.
constexpr std::size_t k_block_size = 128 * 1024;

}  // namespace

std::string Generation::bytes_before(std::int64_t position) {
  if (position <= 0) return {};
  std::int64_t start = std::max<std::int64_t>(position - k_bytes_before, 0);
  char bytes[k_bytes_before];
  return std::string(bytes, read_at(start, bytes, static_cast<std::size_t>(position - start)));
}

// Compares in rising chunks, so compressed data is decoded in one forward pass. With 5000 bytes
// here, the chunks are 4096 and 904, and the short one ends the comparison. An empty generation is
// the start of any other.
bool Generation::is_start_of(Generation& whole) {
  char mine[4096], theirs[sizeof mine];
  for (std::int64_t at = 0;; at += static_cast<std::int64_t>(sizeof mine)) {
    std::size_t got = read_at(at, mine, sizeof mine);
    if (got == 0) return true;
    if (whole.read_at(at, theirs, got) != got || std::memcmp(mine, theirs, got) != 0) return false;
    if (got < sizeof mine) return true;
  }
}

std::size_t PlainGeneration::read_at(std::int64_t start, char* data, std::size_t n) {
  return read_chunk_at(source_, start, data, n);
}

CopyEnd PlainGeneration::copy_from(std::int64_t position, ReadBuffer& buffer, bool no_output) {
  seek_source(source_, std::max<std::int64_t>(position, 0));
  copy_to_end(source_, buffer, no_output);
  return {source_.position, true};
}

CopyEnd PlainGeneration::copy_between(std::int64_t position, std::int64_t limit, ReadBuffer& buffer,
                                      bool no_output) {
  seek_source(source_, std::max<std::int64_t>(position, 0));
  // The larger of the two keeps a limit below the position from moving the source back.
  if (no_output) seek_source(source_, std::max(limit, source_.position));
  else copy_up_to(source_, buffer, limit);
  return {source_.position, true};
}

std::int64_t PlainGeneration::last_line_end(std::int64_t position) {
  return skerrow::last_line_end(source_, std::max<std::int64_t>(position, 0));
}

std::int64_t PlainGeneration::data_end() {
  FileStatus status = status_of(source_.fd);
  std::int64_t size = status.ok ? status.size : 0;
  return source_.end >= 0 ? std::min(source_.end, size) : size;
}

void CompressedGeneration::skip_to(std::int64_t position) {
  if (position < reader_.position()) {
    reader_.rewind();
    // The kept bytes must end at the reader's position, which is now 0; left in place, they would
    // be served for the wrong positions.
    last_.clear();
  }
  // Passing over bytes needs no run's buffer, whose size may be a single byte.
  while (reader_.position() < position) {
    std::int64_t want = std::min<std::int64_t>(position - reader_.position(), k_block_size);
    // A short block means that the data ended or failed, so the reader may stop before the
    // position asked for.
    if (read_block(static_cast<std::size_t>(want)) != want) return;
  }
}

std::int64_t CompressedGeneration::read_block(std::size_t n) {
  if (!block_) {
    block_.reset(new (std::nothrow) char[k_block_size]);
    if (!block_) fail_memory();
  }
  return read(block_.get(), n);
}

std::int64_t CompressedGeneration::read(char* data, std::size_t n) {
  std::int64_t got = reader_.read(data, n);
  if (got > 0) keep_checked_tail(last_, std::string_view(data, static_cast<std::size_t>(got)));
  return got;
}

std::size_t CompressedGeneration::read_at(std::int64_t start, char* data, std::size_t n) {
  // With the reader at 1000 and 100 bytes kept, this is 900: a read of 30 bytes at 950 is copied
  // from offset 50, without rewinding.
  std::int64_t kept_from = reader_.position() - static_cast<std::int64_t>(last_.size());
  if (start >= kept_from && start + static_cast<std::int64_t>(n) <= reader_.position())
    return last_.copy(data, n, static_cast<std::size_t>(start - kept_from));
  skip_to(start);
  std::int64_t got = read(data, n);
  return got > 0 ? static_cast<std::size_t>(got) : 0;
}

CopyEnd CompressedGeneration::copy_from(std::int64_t position, ReadBuffer& buffer, bool no_output) {
  return copy_between(position, std::numeric_limits<std::int64_t>::max(), buffer, no_output);
}

CopyEnd CompressedGeneration::copy_between(std::int64_t position, std::int64_t limit, ReadBuffer& /*buffer*/,
                                           bool no_output) {
  skip_to(std::max<std::int64_t>(position, 0));
  if (no_output) {
    skip_to(limit);
  } else {
    std::int64_t want, got;
    do {
      // A limit at or before the reader's position leaves nothing wanted, which ends the loop with
      // nothing delivered.
      want = std::min<std::int64_t>(k_block_size, limit - reader_.position());
      got = want > 0 ? read_block(static_cast<std::size_t>(want)) : 0;
      if (got > 0) deliver(std::string_view(block_.get(), static_cast<std::size_t>(got)));
    } while (want > 0 && got == want);
  }
  return {reader_.position(), !reader_.failed(), reader_.fault()};
}

std::int64_t CompressedGeneration::last_line_end(std::int64_t position) {
  // Stays the answer where no newline follows. A block starting at 100 with its last newline at
  // offset 20 makes it 121.
  std::int64_t line_end = std::max<std::int64_t>(position, 0);
  skip_to(line_end);
  std::int64_t got;
  do {
    std::int64_t start = reader_.position();
    got = read_block(k_block_size);
    std::size_t last = got > 0 ? std::string_view(block_.get(), static_cast<std::size_t>(got)).rfind('\n')
                               : std::string_view::npos;
    if (last != std::string_view::npos) line_end = start + static_cast<std::int64_t>(last) + 1;
  } while (got == static_cast<std::int64_t>(k_block_size));
  return line_end;
}

std::int64_t CompressedGeneration::data_end() {
  // No data reaches this position, so everything left is decoded to find the end, or the point of
  // failure.
  skip_to(std::numeric_limits<std::int64_t>::max());
  return reader_.position();
}

}  // namespace skerrow
