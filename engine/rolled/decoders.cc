#include "build_platform.h"
#include "engine/rolled/decoders.h"

namespace skerrow {

bool build_reads(Compression compression) {
  switch (compression) {
    case Compression::gzip: return k_has_gzip;
    case Compression::xz:
    case Compression::lzma: return k_has_xz;
    case Compression::zstd: return k_has_zstd;
    case Compression::bzip2: return k_has_bzip2;
    case Compression::none: break;
  }
  return false;
}

// A decoder that the build lacks is never named outside a discarded branch, so it need not be
// defined.
std::unique_ptr<Decoder> decoder_for(Compression compression) {
  switch (compression) {
    case Compression::gzip:
      if constexpr (k_has_gzip) return gzip_decoder();
      break;
    case Compression::xz:
    case Compression::lzma:
      if constexpr (k_has_xz) return xz_decoder(compression);
      break;
    case Compression::zstd:
      if constexpr (k_has_zstd) return zstd_decoder();
      break;
    case Compression::bzip2:
      if constexpr (k_has_bzip2) return bzip2_decoder();
      break;
    case Compression::none:
      break;
  }
  return nullptr;
}

}  // namespace skerrow
