// The log as one look at it saw it: a copy with -a prints it only while it still holds the bytes
// it held then, so that a log rotated between the look and the copy is never printed in its place.
#include <gtest/gtest.h>

#include <fstream>
#include <optional>
#include <string>

#include "engine/copy.h"
#include "engine/rolled/log_watch.h"
#include "platform/platform.h"
#include "tests/unit/scratch_dir.h"

namespace skerrow {
namespace {

struct WatchCase {
  const char* name;
  std::string looked;                 // the log when the run looked at it
  std::int64_t position;              // the record's
  std::optional<std::string> copied;  // the log, written anew, when the copy starts
  std::int64_t start;                 // where the copy starts: the position, or 0 after a rotation
  bool after_rotation;
  bool as_looked;
  bool copy_watched_through;          // copy() went to the end
  std::string out;
};

const WatchCase k_watch_cases[] = {
    {"unchanged", "a1\na2\n", 3, std::nullopt, 3, false, true, true, "a2\n"},
    {"written_anew_in_place", "a1\na2\n", 3, "b1\nb2\nb3\n", 3, false, false, false, ""},
    {"truncated_below_the_start", "a1\na2\n", 6, "", 6, false, false, false, ""},
    {"after_a_rotation_from_its_start", "b1\n", 6, std::nullopt, 0, true, true, true, "b1\n"},
    {"rotated_again_since_the_look", "b1\n", 6, "c1\nc2\n", 0, true, false, false, ""},
    // Held nothing: the copy is watched by the first bytes it prints; only after a rotation do
    // bytes written since the look keep the log from being printed.
    {"empty_then_written", "", 0, "x\n", 0, false, true, true, "x\n"},
    {"empty_then_written_after_a_rotation", "", 6, "x\n", 0, true, false, true, "x\n"},
};

class Watch : public ScratchDir, public testing::WithParamInterface<WatchCase> {
 protected:
  void write(const std::string& bytes) const { std::ofstream(path("log"), std::ios::binary) << bytes; }
};

TEST_P(Watch, PrintsTheLogOnlyAsLooked) {
  const WatchCase& c = GetParam();
  write(c.looked);
  Source log(open_for_reading(path("log")));
  ASSERT_NE(log.fd, -1);
  LogWatch watch(log, status_of(log.fd), true, c.position);
  EXPECT_EQ(log.position, 0);
  if (c.copied) write(*c.copied);
  watch.start_at(c.start);
  EXPECT_EQ(watch.as_looked(c.after_rotation), c.as_looked);
  ReadBuffer buffer(4096);
  testing::internal::CaptureStdout();
  bool through = watch.copy(buffer, false);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), c.out);
  EXPECT_EQ(through, c.copy_watched_through);
  if (!through) {
    EXPECT_EQ(log.position, c.start);
  }
}

std::string case_name(const testing::TestParamInfo<WatchCase>& c) { return c.param.name; }

INSTANTIATE_TEST_SUITE_P(Looks, Watch, testing::ValuesIn(k_watch_cases), case_name);

// Without -a nothing is read ahead and the copy is copy_to_end().
TEST_F(ScratchDir, UnwatchedLogIsCopiedFromTheStart) {
  std::ofstream(path("log"), std::ios::binary) << "a1\na2\n";
  Source log(open_for_reading(path("log")));
  LogWatch watch(log, status_of(log.fd), false, 3);
  EXPECT_TRUE(watch.bytes_before_position().empty());
  std::ofstream(path("log"), std::ios::binary) << "b1\nb2\n";
  watch.start_at(3);
  EXPECT_TRUE(watch.as_looked(true));
  ReadBuffer buffer(4096);
  testing::internal::CaptureStdout();
  EXPECT_TRUE(watch.copy(buffer, false));
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "b2\n");
}

// The record's check is of the bytes printed (or, with -s, of those before the end as found), not
// of the log read again after the copy: copied and truncated since, it holds other bytes there.
TEST_F(ScratchDir, BytesBeforeTheEndAreThosePrinted) {
  struct Copy {
    const char* name;
    bool whole_lines, no_output;
  };
  const Copy copies[] = {{"watched", false, false}, {"whole_lines", true, false}, {"whole_lines_no_output", true, true},
                         {"no_output", false, true}};
  for (const Copy& c : copies) {
    SCOPED_TRACE(c.name);
    std::ofstream(path("log"), std::ios::binary) << "a1\na2\n";
    Source log(open_for_reading(path("log")));
    LogWatch watch(log, status_of(log.fd), true, 3);
    watch.start_at(3);
    ReadBuffer buffer(4096);
    testing::internal::CaptureStdout();
    if (c.whole_lines) watch.copy_whole_lines(buffer, c.no_output);
    else watch.copy(buffer, c.no_output);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), c.no_output ? "" : "a2\n");
    EXPECT_EQ(log.position, 6);
    std::ofstream(path("log"), std::ios::binary) << "b1\nb2\nb3\nb4\n";
    EXPECT_EQ(watch.bytes_before(6), "a1\na2\n");
  }
}

}  // namespace
}  // namespace skerrow
