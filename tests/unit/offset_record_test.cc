/*
 * Pins down the bytes of an offset record in the Linux, Solaris and Windows layouts, and how they
 * are read back. The layout tests compare encoded bytes with literals, so a mistake that encoding
 * and decoding share still shows. The later tests set the check too, decode what was encoded, and
 * shorten the length given to the decoder.
 */
#include "engine/offset_record.h"

#include <gtest/gtest.h>

#include <vector>

namespace skerrow {
namespace {

// No two bytes are alike: the high digit tells the field and the low digit the place in it, so
// swapped fields or a reversed byte order fail the comparison.
const OffsetRecord k_record{0x0102030405060708, 0x1112131415161718, 0x2122232425262728};

// Cut to the layout's length, so the comparisons pin that as well: 32, 24 and 16 bytes.
std::vector<unsigned char> encoded(const RecordLayout& layout) {
  RecordBytes bytes = encode_record(k_record, layout);
  return {bytes.begin(), bytes.begin() + layout.length};
}

TEST(OffsetRecord, LinuxLayout) {
  std::vector<unsigned char> want = {
      0x08, 0x07, 0x06, 0x05, 0x04, 0x03, 0x02, 0x01,  // inode
      0x18, 0x17, 0x16, 0x15, 0x14, 0x13, 0x12, 0x11,  // position
      0,    0,    0,    0,    0,    0,    0,    0,     // conversion state
      0x28, 0x27, 0x26, 0x25, 0x24, 0x23, 0x22, 0x21,  // size
  };
  EXPECT_EQ(encoded(k_linux.record), want);
}

// Most significant byte first, with no room for a check.
TEST(OffsetRecord, SolarisLayout) {
  std::vector<unsigned char> want = {
      0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08,
      0x11, 0x12, 0x13, 0x14, 0x15, 0x16, 0x17, 0x18,
      0x21, 0x22, 0x23, 0x24, 0x25, 0x26, 0x27, 0x28,
  };
  EXPECT_EQ(encoded(k_solaris.record), want);
}

// Least significant byte first, position and size only: no inode.
TEST(OffsetRecord, WindowsLayout) {
  std::vector<unsigned char> want = {
      0x18, 0x17, 0x16, 0x15, 0x14, 0x13, 0x12, 0x11,
      0x28, 0x27, 0x26, 0x25, 0x24, 0x23, 0x22, 0x21,
  };
  EXPECT_EQ(encoded(k_windows.record), want);
}

TEST(OffsetRecord, CheckAfterTheLinuxPositionOnly) {
  OffsetRecord checked = k_record;
  checked.saved_check = 0x3132333435363738;
  RecordBytes linux_bytes = encode_record(checked, k_linux.record);
  EXPECT_EQ(std::vector<unsigned char>(linux_bytes.begin() + 16, linux_bytes.begin() + 24),
            (std::vector<unsigned char>{0x38, 0x37, 0x36, 0x35, 0x34, 0x33, 0x32, 0x31}));
  // These layouts hold no check, so setting one must leave the encoded bytes unchanged.
  for (const RecordLayout& layout : {k_solaris.record, k_windows.record}) {
    RecordBytes bytes = encode_record(checked, layout);
    EXPECT_EQ(bytes, encode_record(k_record, layout)) << layout.length;
  }
}

TEST(OffsetRecord, RoundTripsInEveryLayout) {
  OffsetRecord checked = k_record;
  checked.saved_check = 0x3132333435363738;
  for (const RecordLayout& layout : {k_linux.record, k_solaris.record, k_windows.record}) {
    SCOPED_TRACE(layout.length);
    RecordBytes bytes = encode_record(checked, layout);
    OffsetRecord back = decode_record(bytes.data(), static_cast<std::size_t>(layout.length), layout);
    // A field the layout leaves out comes back as 0.
    EXPECT_EQ(back.saved_inode, layout.has_inode ? k_record.saved_inode : 0);
    EXPECT_EQ(back.saved_position, k_record.saved_position);
    EXPECT_EQ(back.saved_check, has_check(layout) ? checked.saved_check : 0);
    EXPECT_EQ(back.saved_size, k_record.saved_size);
  }
}

TEST(OffsetRecord, ShortFileKeepsIncompleteFieldsAtZero) {
  std::vector<unsigned char> bytes = encoded(k_linux.record);
  bytes[16] = 0xff;  // in the check, which leaves the other fields alone
  struct Case {
    std::size_t length;
    OffsetRecord want;
  };
  // Lengths on both sides of each field's end: at 23 the 0xff is already within the length, but
  // the check lacks a byte and stays 0; at 24 it reads 0xff.
  const Case cases[] = {
      {0, {0, 0, 0}},
      {7, {0, 0, 0}},
      {8, {k_record.saved_inode, 0, 0}},
      {15, {k_record.saved_inode, 0, 0}},
      {16, {k_record.saved_inode, k_record.saved_position, 0}},
      {23, {k_record.saved_inode, k_record.saved_position, 0}},
      {24, {k_record.saved_inode, k_record.saved_position, 0, 0xff}},
      {31, {k_record.saved_inode, k_record.saved_position, 0, 0xff}},
      {32, {k_record.saved_inode, k_record.saved_position, k_record.saved_size, 0xff}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.length);
    // The buffer holds all 32 bytes each time; only the length passed tells the decoder where to
    // stop.
    OffsetRecord got = decode_record(bytes.data(), c.length, k_linux.record);
    EXPECT_EQ(got.saved_inode, c.want.saved_inode);
    EXPECT_EQ(got.saved_position, c.want.saved_position);
    EXPECT_EQ(got.saved_size, c.want.saved_size);
    EXPECT_EQ(got.saved_check, c.want.saved_check);
  }
}

}  // namespace
}  // namespace skerrow
