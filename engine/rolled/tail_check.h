// The check that the offset record keeps of the log's bytes just before the recorded position
// (Generation::bytes_before), by which a later run knows which file those bytes are in.
#pragma once

#include <cstdint>
#include <string_view>

namespace skerrow {

// FNV-1a of the bytes, never 0 for some bytes; 0 for none, which in a record means "unchecked".
std::uint64_t tail_check(std::string_view bytes);

}  // namespace skerrow
