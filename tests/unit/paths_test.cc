/*
 * Checks how a path is split into directory and last component, and how the right end of a string
 * is taken. The separator is an argument, so both kinds of path are tested on any platform.
 */
#include "cli/paths.h"

#include <gtest/gtest.h>

namespace skerrow {
namespace {

struct PathCase {
  const char* path;
  const char* dir;
  const char* last;
};

TEST(Paths, DirnameAndNondirname) {
  // A trailing separator is itself the last component: "a/b/" gives "a/b" and "/".
  const PathCase cases[] = {
      {"a/b", "a", "b"},   {"b", ".", "b"},       {"/b", "", "b"},
      {"a/", "a", "/"},    {"a/b/", "a/b", "/"},  {"/", "", "/"},
      {"a//b", "a/", "b"}, {"/var/log/messages", "/var/log", "messages"},
      {"", ".", ""},
  };
  for (const PathCase& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(dirname(c.path, '/'), c.dir);
    std::string last = nondirname(c.path, '/');
    EXPECT_EQ(last, c.last);
    EXPECT_EQ(nondirname(last, '/'), last) << "taking the last component twice changes nothing";
  }
}

TEST(Paths, BackslashSeparator) {
  EXPECT_EQ(dirname("C:\\logs\\app.log", '\\'), "C:\\logs");
  EXPECT_EQ(nondirname("C:\\logs\\app.log", '\\'), "app.log");
  // Only the given separator splits, so this is one name without a directory.
  EXPECT_EQ(dirname("C:/logs/app.log", '\\'), ".");
  EXPECT_EQ(nondirname("logs\\", '\\'), "\\");
}

TEST(Paths, RightString) {
  struct Case {
    const char* text;
    int count;
    const char* want;
  };
  // A count below 1 still gives the last character, and one beyond the length gives the whole
  // text.
  const Case cases[] = {{"abcdef", 3, "def"}, {"abc", 3, "abc"}, {"abc", 5, "abc"},
                        {"abc", 0, "c"},      {"abc", -4, "c"},  {"", 0, ""},
                        {nullptr, 2, ""}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text ? c.text : "(absent)");
    EXPECT_EQ(right_string(c.text, c.count), c.want);
  }
}

}  // namespace
}  // namespace skerrow
