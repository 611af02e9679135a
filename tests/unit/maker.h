// Compressed data for the tests, made by each format's library as the format's tool makes it.
// Each maker is defined where the build reads its format; frame_of() asks only for those.
#pragma once

#include <string>
#include <string_view>

#include "engine/rolled/compression.h"

namespace skerrow {

std::string gzip_member(std::string_view bytes);
// With too_much, the header asks for a dictionary of 1 GiB.
std::string xz_stream(std::string_view bytes, Compression xz_or_lzma, bool too_much);
// window_log 0: the level's own window.
std::string zstd_frame(std::string_view bytes, int window_log = 0);
std::string bzip2_stream(std::string_view bytes);

// One frame of the format holding `bytes`; empty where this build does not read the format.
std::string frame_of(Compression compression, std::string_view bytes);
// One frame that asks more memory than a reader may take (a 256 MiB zstd window, a 1 GiB xz
// dictionary); empty for a format that cannot ask so much (gzip, bzip2) or is not read here.
std::string frame_asking_too_much(Compression compression, std::string_view bytes);

}  // namespace skerrow
