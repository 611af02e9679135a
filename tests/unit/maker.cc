/*
 * Picks the maker for a format and gives an empty string where the build does not read it. A call
 * discarded by `if constexpr` does not use its maker, which then needs a declaration but no
 * definition to link.
 */
#include "tests/unit/maker.h"

#include "build_platform.h"

namespace skerrow {

std::string frame_of(Compression compression, std::string_view bytes) {
  switch (compression) {
    case Compression::gzip:
      if constexpr (k_has_gzip) return gzip_member(bytes);
      break;
    case Compression::xz:
    case Compression::lzma:
      if constexpr (k_has_xz) return xz_stream(bytes, compression, false);
      break;
    case Compression::zstd:
      if constexpr (k_has_zstd) return zstd_frame(bytes);
      break;
    case Compression::bzip2:
      if constexpr (k_has_bzip2) return bzip2_stream(bytes);
      break;
    case Compression::none:
      return std::string(bytes);
  }
  return {};
}

std::string frame_asking_too_much(Compression compression, std::string_view bytes) {
  if constexpr (k_has_xz)
    if (compression == Compression::xz || compression == Compression::lzma)
      return xz_stream(bytes, compression, true);
  // 28 is the base-2 logarithm of the window: 2^28 bytes are 256 MiB.
  if constexpr (k_has_zstd)
    if (compression == Compression::zstd) return zstd_frame(bytes, 28);
  return {};
}

}  // namespace skerrow
