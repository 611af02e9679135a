// The check that the offset record keeps of the log's bytes just before the recorded position,
// by which a later run knows which file those bytes are in.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace skerrow {

// How many bytes before the position the check covers, at most.
inline constexpr std::int64_t k_checked_bytes = 64;

// FNV-1a of the bytes, never 0 for some bytes; 0 for none, which in a record means "unchecked".
std::uint64_t tail_check(std::string_view bytes);

// The up to k_checked_bytes bytes before `position` of an open file, read from their place;
// empty when they cannot all be read. The file's offset is left after them.
std::string bytes_before(int fd, std::int64_t position);

}  // namespace skerrow
