// Reading the -r value the way the C library's atoi reads a number, without its overflow.
#pragma once

#include <cstdint>

namespace skerrow {

// Skips leading white space, takes an optional sign and the decimal digits up to the first
// other byte; a text that does not begin with a number reads as 0. A magnitude too large for
// 64 bits is held at the largest one, so a number of any length stays out of range.
std::int64_t read_decimal(const char* text);

}  // namespace skerrow
