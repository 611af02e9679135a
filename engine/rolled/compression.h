// Telling a compressed rolled log by the magic number it starts with.
#pragma once

#include <string>

namespace skerrow {

enum class Compression { none, gzip, other };  // other: bzip2, xz or zstd

// From the first bytes of an open file, which is left at its start again.
Compression compression_of(int fd);

// A file that cannot be read here is not known to be compressed; opening it for the copy
// reports it.
Compression compression_of(const std::string& path);

}  // namespace skerrow
