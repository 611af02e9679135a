// The check that the offset record keeps of the log's bytes just before the recorded position
// (Generation::bytes_before), by which a later run knows which file those bytes are in.
#pragma once

#include <cstdint>
#include <string_view>

#include "engine/offset_record.h"
#include "platform/platform.h"

namespace skerrow {

// FNV-1a of the bytes, never 0 for some bytes; 0 for none, which in a record means "unchecked".
std::uint64_t tail_check(std::string_view bytes);

// True when the record holds a check of bytes before its position that the log, a regular file
// read at a position, can be held against: the build's layout keeps one and the record has one.
bool has_position_check(const OffsetRecord& record, const FileStatus& log);

}  // namespace skerrow
