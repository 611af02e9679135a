// Telling a compressed rolled log by the magic number it starts with.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace skerrow {

enum class Compression { none, gzip, xz, lzma, zstd, bzip2 };

// The bytes every frame of the format but zstd's skippable ones begins with; empty for none.
std::string_view magic_of(Compression compression);

// The format's name as its tool is called: "gzip", "xz", "lzma", "zstd", "bzip2"; empty for none.
std::string_view name_of(Compression compression);

// Whether the n bytes at hand begin the magic number of a zstd skippable frame (0x184D2A50 to
// 0x184D2A5F, little-endian), or as much of it as n covers.
bool begins_zstd_skippable_frame(const unsigned char* bytes, std::size_t n);

// From the first bytes of an open file, which is left at its start again.
Compression compression_of(int fd);

// A file that cannot be read here is not known to be compressed; opening it for the copy
// reports it.
Compression compression_of(const std::string& path);

}  // namespace skerrow
