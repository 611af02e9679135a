#include "engine/rolled/compression.h"

#include <cstdint>

#include "platform/platform.h"

namespace skerrow {
namespace {

using namespace std::string_view_literals;

struct Magic {
  Compression compression;
  std::string_view bytes;
};

// The old lzma format has no magic number: these are the properties every preset writes and the
// low bytes of a dictionary size of 64 KiB or more, as file(1) tells it.
constexpr Magic k_magic[] = {
    {Compression::gzip, "\x1f\x8b"sv},
    {Compression::xz, "\xfd" "7zXZ\0"sv},
    {Compression::lzma, "\x5d\0\0"sv},
    {Compression::zstd, "\x28\xb5\x2f\xfd"sv},
    {Compression::bzip2, "BZh"sv},
};

}  // namespace

std::string_view magic_of(Compression compression) {
  for (const Magic& m : k_magic)
    if (m.compression == compression) return m.bytes;
  return {};
}

Compression compression_of(int fd) {
  char head[6] = {};
  std::int64_t got = read_some(fd, head, sizeof head);
  seek_to(fd, 0);
  std::string_view start(head, got > 0 ? static_cast<std::size_t>(got) : 0);
  for (const Magic& m : k_magic)
    if (start.starts_with(m.bytes)) return m.compression;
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
