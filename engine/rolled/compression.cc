#include "engine/rolled/compression.h"

#include <algorithm>
#include <cstdint>
#include <initializer_list>

#include "platform/platform.h"

namespace skerrow {

Compression compression_of(int fd) {
  unsigned char head[6] = {};
  std::int64_t got = read_some(fd, reinterpret_cast<char*>(head), sizeof head);
  seek_to(fd, 0);
  auto starts = [&](std::initializer_list<unsigned char> magic) {
    return got >= static_cast<std::int64_t>(magic.size()) &&
           std::equal(magic.begin(), magic.end(), head);
  };
  if (starts({0x1f, 0x8b})) return Compression::gzip;
  if (starts({'B', 'Z', 'h'}) || starts({0xfd, '7', 'z', 'X', 'Z', 0x00}) ||
      starts({0x28, 0xb5, 0x2f, 0xfd}))
    return Compression::other;
  return Compression::none;
}

Compression compression_of(const std::string& path) {
  int fd = open_no_link(path, false);
  if (fd == -1) return Compression::none;
  Compression found = compression_of(fd);
  close_file(fd);
  return found;
}

}  // namespace skerrow
