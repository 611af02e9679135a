#include "engine/rolled/generation.h"

#include <algorithm>
#include <limits>
#include <string_view>

#include "engine/console.h"

namespace skerrow {

std::string Generation::bytes_before(std::int64_t position) {
  if (position <= 0) return {};
  std::int64_t start = std::max<std::int64_t>(position - k_bytes_before, 0);
  char bytes[k_bytes_before];
  return std::string(bytes, read_at(start, bytes, static_cast<std::size_t>(position - start)));
}

std::size_t PlainGeneration::read_at(std::int64_t start, char* data, std::size_t n) {
  seek_source(source_, start);
  if (source_.position != start) return 0;  // beyond the end
  return read_chunk(source_, data, n);
}

CopyEnd PlainGeneration::copy_from(std::int64_t position, ReadBuffer& buffer, bool no_output) {
  seek_source(source_, std::max<std::int64_t>(position, 0));
  copy_to_end(source_, buffer, no_output);
  return {source_.position, true};
}

void GzipGeneration::skip_to(std::int64_t position) {
  if (position < reader_.position()) reader_.rewind();
  // Passing over bytes needs no run's buffer, whose size may be a single byte.
  char scrap[16 * 1024];
  while (reader_.position() < position) {
    std::int64_t want = std::min<std::int64_t>(position - reader_.position(), sizeof scrap);
    if (reader_.read(scrap, static_cast<std::size_t>(want)) != want) return;
  }
}

std::size_t GzipGeneration::read_at(std::int64_t start, char* data, std::size_t n) {
  skip_to(start);
  std::int64_t got = reader_.read(data, n);
  return got > 0 ? static_cast<std::size_t>(got) : 0;
}

CopyEnd GzipGeneration::copy_from(std::int64_t position, ReadBuffer& buffer, bool no_output) {
  skip_to(std::max<std::int64_t>(position, 0));
  if (no_output) {
    skip_to(std::numeric_limits<std::int64_t>::max());
  } else {
    auto chunk = static_cast<std::int64_t>(buffer.size);
    std::int64_t got;
    do {
      got = reader_.read(buffer.data.get(), static_cast<std::size_t>(chunk));
      if (got > 0) deliver(std::string_view(buffer.data.get(), static_cast<std::size_t>(got)));
    } while (got == chunk);
  }
  return {reader_.position(), !reader_.failed()};
}

}  // namespace skerrow
