// A new offset file appears with its whole record or not at all.
#include <fcntl.h>
#include <unistd.h>

#include "harness.h"

namespace skerrow::test {
namespace {

// True when the directory's file system can make a file whole before its name appears, which is
// how the program creates a new offset file; elsewhere a run stopped at the wrong moment can
// leave a new offset file empty.
bool makes_whole_new_files(const std::filesystem::path& dir) {
  int fd = open(dir.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
  if (fd == -1) return false;
  std::filesystem::path probe = dir / "whole-file-probe";
  std::string self = "/proc/self/fd/" + std::to_string(fd);
  bool linked = linkat(AT_FDCWD, self.c_str(), AT_FDCWD, probe.c_str(), AT_SYMLINK_FOLLOW) == 0;
  close(fd);
  if (linked) unlink(probe.c_str());
  return linked;
}

// A new offset file whose record cannot be written (a file size limit below its length) is not
// left behind, empty or torn.
TEST(NewOffsetFile, AppearsWholeOrNotAtAll) {
  Workspace w;
  if (!makes_whole_new_files(w.dir())) GTEST_SKIP() << "this file system cannot make a file whole before naming it";
  w.write("log", "one\n");
  Result r = w.run({"log"}, {.stdout_kind = Stdout::pipe, .file_size_limit = 10});
  EXPECT_EQ(r.out, "one\n");
  EXPECT_EQ(r.err, "ERROR 735 - Cannot write offset file ./offset.log: File too large\n");
  EXPECT_EQ(r.status, 74);
  EXPECT_FALSE(w.exists("offset.log"));
}

}  // namespace
}  // namespace skerrow::test
