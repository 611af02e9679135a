// The offset record: where the previous run stopped, stored as one fixed binary record.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/platform.h"
#include "platform/traits.h"

namespace skerrow {

struct OffsetRecord {
  std::uint64_t saved_inode = 0;
  std::int64_t saved_position = 0;  // byte offset from the start of the log
  std::int64_t saved_size = 0;
  // A check of the log's bytes just before saved_position, kept where the layout has room after
  // the position (Linux); 0: unchecked.
  std::uint64_t saved_check = 0;

  bool operator==(const OffsetRecord&) const = default;
};

// True when the layout keeps a check of the bytes before the position.
bool has_check(const RecordLayout& layout);

// How many bytes before a position the check covers.
inline constexpr std::int64_t k_bytes_before = 64;

// Appends `more` to `tail`, keeping the last k_bytes_before bytes: those a check will cover.
void keep_checked_tail(std::string& tail, std::string_view more);

// The check of the bytes before a position (Generation::bytes_before), by which a later run
// knows which file holds them: FNV-1a, never 0 for some bytes; 0 for none ("unchecked").
std::uint64_t tail_check(std::string_view bytes);

// True when the record holds a check that the log, a regular file read at a position, can be
// held against: the build's layout keeps one and the record has one.
bool has_position_check(const OffsetRecord& record, const FileStatus& log);

using RecordBytes = std::array<unsigned char, 32>;  // room for the longest layout

// The record in `layout`: fields in order, each at its width and in the layout's byte order;
// the check goes in the 8 bytes after the Linux position (which were its conversion state, zero
// when unchecked) and nowhere in the other layouts. The first layout.length bytes count.
RecordBytes encode_record(const OffsetRecord& record, const RecordLayout& layout);

// Reads a record from the first `length` bytes of a file. A field the bytes do not cover whole
// stays 0, so a short file never yields a position from a torn field; bytes past the record are
// ignored.
OffsetRecord decode_record(const unsigned char* bytes, std::size_t length,
                           const RecordLayout& layout);

}  // namespace skerrow
