#include "cli/number.h"

#include <gtest/gtest.h>

namespace skerrow {
namespace {

TEST(ReadDecimal, ReadsLikeAtoi) {
  struct Case {
    const char* text;
    std::int64_t want;
  };
  const Case cases[] = {
      {"4096", 4096},  {"4096k", 4096}, {"12abc", 12}, {" \t\n12", 12}, {"+7", 7},
      {"-5", -5},      {"0x400", 0},    {"abc", 0},    {"", 0},         {"- 5", 0},
      {"1048577", 1048577},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(read_decimal(c.text), c.want);
  }
}

TEST(ReadDecimal, HugeNumbersStayOutOfRange) {
  // atoi would wrap these into range; they must not come back as a usable size.
  EXPECT_EQ(read_decimal("4294971392"), 4294971392);
  EXPECT_EQ(read_decimal("18446744073709555712"), INT64_MAX);
  EXPECT_EQ(read_decimal(std::string(5000, '9').c_str()), INT64_MAX);
  EXPECT_EQ(read_decimal(("-" + std::string(5000, '9')).c_str()), -INT64_MAX);
}

}  // namespace
}  // namespace skerrow
