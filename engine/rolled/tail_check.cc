#include "engine/rolled/tail_check.h"

namespace skerrow {

std::uint64_t tail_check(std::string_view bytes) {
  if (bytes.empty()) return 0;
  std::uint64_t hash = 0xcbf29ce484222325;
  for (unsigned char byte : bytes) hash = (hash ^ byte) * 0x100000001b3;
  return hash == 0 ? 1 : hash;
}

}  // namespace skerrow
