#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/platform.h"
#include "tests/unit/scratch_dir.h"

namespace skerrow {
namespace {

namespace fs = std::filesystem;

// A fresh directory in which new files are made and names planted.
class NewFile : public ScratchDir {
 protected:
  std::string read(const char* name) const {
    std::ifstream in(dir_ / name, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
  }
  // Every name in the directory: nothing may be left beside the file.
  std::size_t entries() const {
    return static_cast<std::size_t>(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()));
  }
  // Makes `name` holding k_bytes and lets the made file go; returns what create_filled returned.
  int make(const char* name) const {
    MadeFile made;
    int error = create_filled(path(name), k_bytes, 0, made);
    EXPECT_EQ(made.fd != -1, error == 0);
    if (made.fd != -1) close_file(made.fd);
    let_go(made.hold);
    return error;
  }
  static const std::string k_bytes;
  // False where the system makes no symbolic links.
  bool link(const char* target, const char* name) const {
    std::error_code ec;
    fs::create_symlink(target, dir_ / name, ec);
    return !ec;
  }
};

const std::string NewFile::k_bytes = std::string("record\0bytes", 12);

TEST_F(NewFile, AppearsWhole) {
  EXPECT_EQ(make("offset"), 0);
  EXPECT_EQ(read("offset"), k_bytes);
  EXPECT_EQ(entries(), 1u);
}

// The made file is handed over open for update: what is written through it is the named file's.
TEST_F(NewFile, IsHandedOverOpen) {
  MadeFile made;
  ASSERT_EQ(create_filled(path("offset"), k_bytes, 0, made), 0);
  EXPECT_TRUE(made.opened);
  ASSERT_NE(made.fd, -1);
  EXPECT_TRUE(seek_to(made.fd, 0));
  EXPECT_EQ(write_some(made.fd, "R", 1), 1);
  EXPECT_TRUE(sync_file(made.fd, true));
  EXPECT_TRUE(close_file(made.fd));
  let_go(made.hold);
  std::string written = k_bytes;
  written[0] = 'R';
  EXPECT_EQ(read("offset"), written);
}


TEST_F(NewFile, NeverReplacesAFile) {
  std::ofstream(dir_ / "offset") << "planted";
  EXPECT_EQ(make("offset"), EEXIST);
  EXPECT_EQ(read("offset"), "planted");
  EXPECT_EQ(entries(), 1u);
}

TEST_F(NewFile, NeverWritesThroughALink) {
  std::ofstream(dir_ / "passwd") << "root:x:0:0\n";
  if (!link("passwd", "offset") || !link("nologin", "dangling")) GTEST_SKIP() << "symbolic links cannot be made here";
  EXPECT_EQ(make("offset"), EEXIST);
  EXPECT_EQ(make("dangling"), EEXIST);
  EXPECT_EQ(read("passwd"), "root:x:0:0\n");
  EXPECT_FALSE(fs::exists(dir_ / "nologin"));
  EXPECT_EQ(entries(), 3u);
}

TEST_F(NewFile, MissingDirectoryIsAnotherFailure) {
  MadeFile made;
  int error = create_filled(path("none/offset"), k_bytes, 0, made);
  EXPECT_NE(error, 0);
  EXPECT_NE(error, EEXIST);
  EXPECT_FALSE(made.opened);  // nothing could be made there at all
  EXPECT_EQ(entries(), 0u);
}

TEST_F(NewFile, ExistingOneOpensOnlyWithoutALink) {
  std::ofstream(dir_ / "offset") << "record";
  int fd = open_no_link(path("offset"), true);
  EXPECT_NE(fd, -1);
  if (fd != -1) close_file(fd);
  EXPECT_EQ(open_no_link(path("missing"), true), -1);
  EXPECT_EQ(errno, ENOENT);
  if (!link("offset", "link") || !link("nologin", "dangling")) GTEST_SKIP() << "symbolic links cannot be made here";
  for (const char* name : {"link", "dangling"}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(open_no_link(path(name), false), -1);
    EXPECT_EQ(errno, ELOOP);
  }
}

}  // namespace
}  // namespace skerrow
