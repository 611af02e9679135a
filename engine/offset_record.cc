/*
 * Turns an offset record into fixed-layout bytes and back, and computes the check of the log bytes
 * before a position. Encoding and decoding both take their field places from offsets_of, so they
 * agree on a layout. A check of 0 means unchecked throughout.
 */
#include "engine/offset_record.h"

#include <algorithm>

#include "build_platform.h"

namespace skerrow {
namespace {

void put64(unsigned char* at, std::uint64_t value, bool big_endian) {
  // Shifting makes the result independent of the host's byte order: 0x0102 in big-endian form puts
  // 2 in at[7] and 1 in at[6].
  for (int i = 0; i < 8; ++i) at[big_endian ? 7 - i : i] = static_cast<unsigned char>(value >> (8 * i));
}

std::uint64_t get64(const unsigned char* at, bool big_endian) {
  std::uint64_t value = 0;
  for (int i = 0; i < 8; ++i) value |= std::uint64_t{at[big_endian ? 7 - i : i]} << (8 * i);
  return value;
}

struct Offsets {
  std::size_t inode, position, check, size;  // inode and check are unused without room for them
};

Offsets offsets_of(const RecordLayout& layout) {
  // With an inode and a 16-byte position the fields start at 0, 8, 16 and 24. With an 8-byte
  // position, check and size share an offset, so has_check must be asked before check is used.
  std::size_t position = layout.has_inode ? 8 : 0;
  return {0, position, position + 8, position + static_cast<std::size_t>(layout.position_width)};
}

}  // namespace

bool has_check(const RecordLayout& layout) { return layout.position_width == 16; }

RecordBytes encode_record(const OffsetRecord& record, const RecordLayout& layout) {
  RecordBytes bytes{};
  Offsets at = offsets_of(layout);
  if (layout.has_inode) put64(&bytes[at.inode], record.saved_inode, layout.big_endian);
  put64(&bytes[at.position], static_cast<std::uint64_t>(record.saved_position), layout.big_endian);
  if (has_check(layout)) put64(&bytes[at.check], record.saved_check, layout.big_endian);
  put64(&bytes[at.size], static_cast<std::uint64_t>(record.saved_size), layout.big_endian);
  return bytes;
}

OffsetRecord decode_record(const unsigned char* bytes, std::size_t length,
                           const RecordLayout& layout) {
  OffsetRecord record;
  Offsets at = offsets_of(layout);
  auto whole = [&](std::size_t offset) { return offset + 8 <= length; };
  if (layout.has_inode && whole(at.inode)) record.saved_inode = get64(&bytes[at.inode], layout.big_endian);
  if (whole(at.position))
    record.saved_position = static_cast<std::int64_t>(get64(&bytes[at.position], layout.big_endian));
  if (has_check(layout) && whole(at.check)) record.saved_check = get64(&bytes[at.check], layout.big_endian);
  if (whole(at.size))
    record.saved_size = static_cast<std::int64_t>(get64(&bytes[at.size], layout.big_endian));
  return record;
}

void keep_checked_tail(std::string& tail, std::string_view more) {
  auto keep = static_cast<std::size_t>(k_bytes_before);
  // Cutting `more` first avoids appending a whole large chunk. A tail of 50 bytes and 30 more make
  // 80, of which the next line drops the first 16.
  tail += more.substr(more.size() - std::min(more.size(), keep));
  tail.erase(0, tail.size() - std::min(tail.size(), keep));
}

std::uint64_t tail_check(std::string_view bytes) {
  if (bytes.empty()) return 0;
  std::uint64_t hash = 0xcbf29ce484222325;
  // The unsigned product wraps modulo 2^64, as the hash requires.
  for (unsigned char byte : bytes) hash = (hash ^ byte) * 0x100000001b3;
  return hash == 0 ? 1 : hash;
}

bool has_position_check(const OffsetRecord& record, const FileStatus& log) {
  // A record too short to hold the check decodes it as 0 and so is refused here too.
  return has_check(platform.record) && record.saved_check != 0 && record.saved_position > 0 && log.regular;
}

}  // namespace skerrow
