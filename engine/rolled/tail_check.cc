#include "engine/rolled/tail_check.h"

#include "build_platform.h"

namespace skerrow {

bool has_position_check(const OffsetRecord& record, const FileStatus& log) {
  return has_check(platform.record) && record.saved_check != 0 && record.saved_position > 0 && log.regular;
}

std::uint64_t tail_check(std::string_view bytes) {
  if (bytes.empty()) return 0;
  std::uint64_t hash = 0xcbf29ce484222325;
  for (unsigned char byte : bytes) hash = (hash ^ byte) * 0x100000001b3;
  return hash == 0 ? 1 : hash;
}

}  // namespace skerrow
