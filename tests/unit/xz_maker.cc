#include <lzma.h>

#include <stdexcept>

#include "tests/unit/maker.h"

namespace skerrow {

namespace {

// Rewrites the dictionary size in the header to 1 GiB: in the old format's plain header; in an xz
// stream's block header (after the 12-byte stream header: its size, flags without sizes and one
// filter, the LZMA2 filter's id, its one property byte), whose check is made again.
void ask_too_much(std::string& file, Compression xz_or_lzma) {
  auto* bytes = reinterpret_cast<std::uint8_t*>(file.data());
  if (xz_or_lzma == Compression::lzma) {
    bytes[4] = 0x40;  // 0x40000000, little-endian, in bytes 1 to 4
    return;
  }
  std::uint8_t* block = bytes + 12;
  std::size_t size = (block[0] + 1u) * 4;
  if (block[1] != 0 || block[2] != 0x21 || block[3] != 1) throw std::runtime_error("unexpected block header");
  block[4] = 36;  // 2^30
  std::uint32_t check = lzma_crc32(block, size - 4, 0);
  for (int i = 0; i < 4; ++i) block[size - 4 + i] = static_cast<std::uint8_t>(check >> (8 * i));
}

}  // namespace

// xz's default preset, as xz -6 writes it.
std::string xz_stream(std::string_view bytes, Compression xz_or_lzma, bool too_much) {
  lzma_stream z = LZMA_STREAM_INIT;
  lzma_options_lzma options;
  if (lzma_lzma_preset(&options, LZMA_PRESET_DEFAULT)) throw std::runtime_error("no preset");
  lzma_ret ready = xz_or_lzma == Compression::lzma ? lzma_alone_encoder(&z, &options)
                                                   : lzma_easy_encoder(&z, LZMA_PRESET_DEFAULT, LZMA_CHECK_CRC64);
  if (ready != LZMA_OK) throw std::runtime_error("lzma encoder failed");
  std::string out(bytes.size() + bytes.size() / 2 + 1024, '\0');
  z.next_in = reinterpret_cast<const std::uint8_t*>(bytes.data());
  z.avail_in = bytes.size();
  z.next_out = reinterpret_cast<std::uint8_t*>(out.data());
  z.avail_out = out.size();
  lzma_ret result = lzma_code(&z, LZMA_FINISH);
  out.resize(z.total_out);
  lzma_end(&z);
  if (result != LZMA_STREAM_END) throw std::runtime_error("lzma did not finish");
  if (too_much) ask_too_much(out, xz_or_lzma);
  return out;
}

}  // namespace skerrow
