/*
 * Splits a path at its last separator: dirname cuts the front off directly, while nondirname
 * counts the bytes behind it and leaves the cut to right_string.
 */
#include "cli/paths.h"

#include <algorithm>
#include <string>

namespace skerrow {

std::string right_string(const char* text, std::int32_t count) {
  if (!text) return {};
  std::string_view whole(text);
  std::size_t keep = std::min<std::size_t>(whole.size(), static_cast<std::size_t>(std::max(count, 1)));
  return std::string(whole.substr(whole.size() - keep));
}

std::string dirname(std::string_view path, char separator) {
  std::size_t last = path.rfind(separator);
  return last == std::string_view::npos ? "." : std::string(path.substr(0, last));
}

std::string nondirname(std::string_view path, char separator) {
  std::size_t last = path.rfind(separator);
  // For "logs/app" this is 8 - 4 - 1 = 3, giving "app"; for "logs/" it is 0, which right_string
  // raises to 1, giving "/".
  std::size_t after = last == std::string_view::npos ? path.size() : path.size() - last - 1;
  std::string copy(path);
  return right_string(copy.c_str(), static_cast<std::int32_t>(std::min<std::size_t>(after, INT32_MAX)));
}

}  // namespace skerrow
