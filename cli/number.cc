/*
 * Turns decimal text into a 64-bit integer that saturates instead of overflowing.
 */
#include "cli/number.h"

namespace skerrow {

std::int64_t read_decimal(const char* text) {
  auto is_space = [](char c) { return c == ' ' || (c >= '\t' && c <= '\r'); };
  while (is_space(*text)) ++text;
  bool negative = *text == '-';
  if (*text == '-' || *text == '+') ++text;
  constexpr std::int64_t k_limit = INT64_MAX / 10;
  std::int64_t value = 0;
  // Once value reaches k_limit the next digit pins it at INT64_MAX, and further digits keep it
  // there; its negation still fits.
  for (; *text >= '0' && *text <= '9'; ++text)
    value = value >= k_limit ? INT64_MAX : value * 10 + (*text - '0');
  return negative ? -value : value;
}

}  // namespace skerrow
