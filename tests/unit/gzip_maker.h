// gzip data for the tests, made by zlib as gzip makes it; empty in a build without zlib.
#pragma once

#include <string>
#include <string_view>

namespace skerrow {

// One gzip member holding `bytes`.
std::string gzip_member(std::string_view bytes);

}  // namespace skerrow
