// The decoder of each format that a build can read: each is defined where the build has the
// format's library (build_platform.h tells which), and asked for through decoder_for().
#pragma once

#include <memory>

#include "engine/rolled/decoder.h"

namespace skerrow {

std::unique_ptr<Decoder> gzip_decoder();
std::unique_ptr<Decoder> xz_decoder(Compression xz_or_lzma);
std::unique_ptr<Decoder> zstd_decoder();
std::unique_ptr<Decoder> bzip2_decoder();

}  // namespace skerrow
