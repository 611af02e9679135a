/*
 * Reads up to 64 bytes ending at a file position and reduces bytes to one 64-bit number.
 */
#include "engine/tail_check.h"

#include <algorithm>

#include "engine/copy.h"
#include "platform/platform.h"

namespace skerrow {

std::uint64_t tail_check(std::string_view bytes) {
  if (bytes.empty()) return 0;
  std::uint64_t hash = 0xcbf29ce484222325;
  // Unsigned, so a byte such as 0xff changes only the low eight bits before the multiply, whatever
  // char's sign.
  for (unsigned char byte : bytes) hash = (hash ^ byte) * 0x100000001b3;
  return hash == 0 ? 1 : hash;
}

std::string bytes_before(int fd, std::int64_t position) {
  // Position 100 reads 64 bytes from 36; position 10 reads 10 from 0.
  std::int64_t count = std::min(position, k_checked_bytes);
  if (count <= 0 || !seek_to(fd, position - count)) return {};
  std::string bytes(static_cast<std::size_t>(count), '\0');
  if (read_full(fd, bytes.data(), bytes.size()) != bytes.size()) return {};
  return bytes;
}

}  // namespace skerrow
