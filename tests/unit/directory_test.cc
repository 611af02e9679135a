#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>

#include "build_platform.h"
#include "platform/platform.h"
#include "tests/unit/scratch_dir.h"

namespace skerrow {
namespace {

namespace fs = std::filesystem;

// A fresh directory holding the files "a" (5 bytes) and "log" and the directory "sub".
class PlatformDirectory : public ScratchDir {
 protected:
  void SetUp() override {
    ScratchDir::SetUp();
    std::ofstream(dir_ / "a") << "abcde";
    std::ofstream(dir_ / "log") << "log\n";
    fs::create_directory(dir_ / "sub");
  }
};

TEST_F(PlatformDirectory, YieldsEveryEntryWithDotAndDotDot) {
  for (const std::string& name : {path(), path() + "/"}) {
    SCOPED_TRACE(name);
    Directory* dir = open_directory(name);
    ASSERT_NE(dir, nullptr);
    std::multiset<std::string> names;
    while (const char* entry = next_entry(dir)) names.insert(entry);
    close_directory(dir);
    EXPECT_EQ(names, (std::multiset<std::string>{".", "..", "a", "log", "sub"}));
  }
}

TEST_F(PlatformDirectory, OpensOnlyDirectories) {
  for (const std::string& name : {std::string(), path("a"), path("a") + "/", path("missing")}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(open_directory(name), nullptr);
  }
}

TEST_F(PlatformDirectory, EntryStatus) {
  Directory* dir = open_directory(path());
  ASSERT_NE(dir, nullptr);
  FileStatus a = entry_status(dir, "a");
  EXPECT_TRUE(a.ok);
  EXPECT_TRUE(a.regular);
  EXPECT_EQ(a.size, 5);
  FileStatus sub = entry_status(dir, "sub");
  EXPECT_TRUE(sub.directory);
  EXPECT_FALSE(sub.regular);
  FileStatus missing = entry_status(dir, "missing");
  EXPECT_FALSE(missing.ok);
  EXPECT_TRUE(entry_vanished(missing.error));
  close_directory(dir);
}

// The engine names an entry by the directory, '/' and the entry's name.
TEST_F(PlatformDirectory, TellsTheOpenLogFromOtherEntries) {
  fs::create_hard_link(dir_ / "log", dir_ / "log.again");
  int fd = open_for_reading(path("log"));
  ASSERT_NE(fd, -1);
  FileStatus log = status_of(fd);
  Directory* dir = open_directory(path());
  ASSERT_NE(dir, nullptr);
  auto is_log = [&](const char* name) {
    return is_same_file(log, path("log"), entry_status(dir, name), path() + "/" + name);
  };
  EXPECT_TRUE(is_log("log"));
  EXPECT_FALSE(is_log("a"));
  // A second name of the same file is the log too: its identity tells, on Windows as well.
  EXPECT_TRUE(is_log("log.again"));
  close_directory(dir);
  close_file(fd);
}

// Files known only by what is open, as standard output is: one file opened twice is one file,
// listed or open; another file is not, on Windows by volume serial number and file index.
TEST_F(PlatformDirectory, TellsOpenFilesApartWithoutTheirNames) {
  int once = open_for_reading(path("log")), again = open_for_reading(path("log"));
  int other = open_for_reading(path("a"));
  ASSERT_NE(once, -1);
  ASSERT_NE(again, -1);
  ASSERT_NE(other, -1);
  FileStatus log = status_of(once);
  Directory* dir = open_directory(path());
  ASSERT_NE(dir, nullptr);
  EXPECT_TRUE(is_same_file(log, "", status_of(again), ""));
  EXPECT_TRUE(is_same_file(log, "", entry_status(dir, "log"), ""));
  EXPECT_FALSE(is_same_file(log, "", status_of(other), ""));
  EXPECT_FALSE(is_same_file(log, "", entry_status(dir, "a"), ""));
  close_directory(dir);
  for (int fd : {once, again, other}) close_file(fd);
}

}  // namespace
}  // namespace skerrow
