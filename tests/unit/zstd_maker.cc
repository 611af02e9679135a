#include <zstd.h>

#include <stdexcept>

#include "tests/unit/maker.h"

namespace skerrow {

// zstd's default level, with a checksum as zstd writes it. A window_log is written into the
// header of a frame that does not say its size, as a frame written while its input still came in
// asks for the level's whole window: byte 5 holds the exponent above 2^10.
std::string zstd_frame(std::string_view bytes, int window_log) {
  ZSTD_CCtx* z = ZSTD_createCCtx();
  ZSTD_CCtx_setParameter(z, ZSTD_c_checksumFlag, 1);
  if (window_log) ZSTD_CCtx_setParameter(z, ZSTD_c_contentSizeFlag, 0);
  std::string out(ZSTD_compressBound(bytes.size()), '\0');
  std::size_t size = ZSTD_compress2(z, out.data(), out.size(), bytes.data(), bytes.size());
  ZSTD_freeCCtx(z);
  if (ZSTD_isError(size)) throw std::runtime_error(ZSTD_getErrorName(size));
  out.resize(size);
  if (window_log) out[5] = static_cast<char>((window_log - 10) << 3);
  return out;
}

}  // namespace skerrow
