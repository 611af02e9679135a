// Telling a compressed rolled log by the magic number it starts with.
#pragma once

#include <string>
#include <string_view>

namespace skerrow {

enum class Compression { none, gzip, xz, lzma, zstd, bzip2 };

// The bytes every frame of the format begins with; empty for none.
std::string_view magic_of(Compression compression);

// From the first bytes of an open file, which is left at its start again.
Compression compression_of(int fd);

// A file that cannot be read here is not known to be compressed; opening it for the copy
// reports it.
Compression compression_of(const std::string& path);

}  // namespace skerrow
