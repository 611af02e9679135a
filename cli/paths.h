// Text helpers that derive the default names from the log's name. They work on bytes and know
// one separator; unlike the C library's functions of similar names they give "." for a name
// without a separator, the empty text for a name under the root, and a trailing separator as
// the last component.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace skerrow {

// The last max(count, 1) bytes of `text`, or all of it when it is shorter; nullptr gives "".
std::string right_string(const char* text, std::int32_t count);

// What comes before the last separator; "." when there is none.
std::string dirname(std::string_view path, char separator);

// What follows the last separator; the separator itself when the path ends in one.
std::string nondirname(std::string_view path, char separator);

}  // namespace skerrow
