// A build without zlib: no gzip data can be read, so every file reads as corrupt.
#include "engine/rolled/inflate.h"

namespace skerrow {

struct GzipReader::Stream {};

GzipReader::GzipReader(int, std::int64_t) {}

GzipReader::~GzipReader() = default;

std::int64_t GzipReader::read(char*, std::size_t) { return -1; }

std::int64_t GzipReader::position() const { return 0; }

bool GzipReader::failed() const { return true; }

bool GzipReader::rewind() { return true; }

}  // namespace skerrow
