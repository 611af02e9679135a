// A rolled log as the run opened it: the entry itself, never a link's target, and its bytes up to
// the size it had then, whatever happens to its name or its file afterwards.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "build_platform.h"
#include "engine/copy.h"
#include "engine/rolled/decompress.h"
#include "platform/platform.h"
#include "tests/unit/maker.h"
#include "tests/unit/scratch_dir.h"

namespace skerrow {
namespace {

namespace fs = std::filesystem;

// A fresh directory holding "log.1" (5 bytes) and the link "log.9" to it.
class OpenedRolledLog : public ScratchDir {
 protected:
  void SetUp() override {
    ScratchDir::SetUp();
    write("log.1", "abcde");
    std::error_code ec;
    fs::create_symlink("log.1", dir_ / "log.9", ec);
    links_ = !ec;
    dir = open_directory(dir_.string());
    ASSERT_NE(dir, nullptr);
  }
  void TearDown() override {
    if (dir) close_directory(dir);
    ScratchDir::TearDown();
  }
  void write(const char* name, const std::string& bytes, std::ios::openmode mode = {}) const {
    std::ofstream(dir_ / name, std::ios::binary | mode) << bytes;
  }
  // Reads the source to its end, at most 100 bytes.
  static std::string rest(Source& source) {
    char bytes[100];
    return std::string(bytes, read_chunk(source, bytes, sizeof bytes));
  }

  bool links_ = false;
  Directory* dir = nullptr;
};

TEST_F(OpenedRolledLog, LinkIsAnEntryOfItsOwn) {
  if (!links_) GTEST_SKIP() << "symbolic links cannot be made here";
  FileStatus link = entry_status(dir, "log.9");
  EXPECT_TRUE(link.ok);
  EXPECT_FALSE(link.regular);
  EXPECT_EQ(open_entry(dir, "log.9"), -1);
  EXPECT_EQ(open_no_link((dir_ / "log.9").string(), false), -1);
}

// Renamed, replaced by a link to an endless device, and written to after it was opened: what is
// read is what the file held when it was opened.
TEST_F(OpenedRolledLog, ReadsTheFileAsOpened) {
  int fd = open_entry(dir, "log.1");
  ASSERT_NE(fd, -1);
  Source source(fd);
  FileStatus opened = status_of(fd);
  ASSERT_TRUE(opened.regular);
  source.end = opened.size;
  write("log.1", "fghij\n", std::ios::app);
  fs::rename(dir_ / "log.1", dir_ / "log.2");
  std::error_code ec;
  if (platform.name != "windows") fs::create_symlink("/dev/zero", dir_ / "log.1", ec);
  EXPECT_EQ(rest(source), "abcde");
  seek_source(source, 100);
  EXPECT_EQ(source.position, 5);
  seek_source(source, 2);
  EXPECT_EQ(rest(source), "cde");
}

TEST_F(OpenedRolledLog, GzipEndsWhereTheFileDidWhenOpened) {
  if (!k_has_gzip) GTEST_SKIP() << "this build has no zlib: gzip data is never read";
  std::string member = frame_of(Compression::gzip, "one\n");
  write("log.2.gz", member);
  int fd = open_entry(dir, "log.2.gz");
  ASSERT_NE(fd, -1);
  Source source(fd);
  write("log.2.gz", frame_of(Compression::gzip, "two\n"), std::ios::app);
  CompressedReader reader(decoder_for(Compression::gzip), fd, static_cast<std::int64_t>(member.size()));
  char bytes[100];
  EXPECT_EQ(reader.read(bytes, sizeof bytes), 4);
  EXPECT_EQ(reader.read(bytes, sizeof bytes), 0);
  EXPECT_FALSE(reader.failed());
  ASSERT_TRUE(reader.rewind());
  EXPECT_EQ(reader.read(bytes, sizeof bytes), 4);
  EXPECT_EQ(std::string(bytes, 4), "one\n");
}

}  // namespace
}  // namespace skerrow
