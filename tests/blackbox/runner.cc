// The black-box runner: blackbox_tests [gtest flags] PROGRAM [LAUNCHER...]
#include <cstdio>

#include "harness.h"

int main(int argc, char** argv) {
  // Takes the gtest flags out of argv, so that argv[1] below is PROGRAM.
  testing::InitGoogleTest(&argc, argv);
  if (argc < 2 && !GTEST_FLAG_GET(list_tests)) {
    std::fprintf(stderr, "usage: %s [gtest flags] PROGRAM [LAUNCHER...]\n", argv[0]);
    return 2;
  }
  skerrow::test::Program p;
  if (argc >= 2) {
    // Tests start the program from working directories of their own, where a relative path would
    // no longer lead to it.
    p.path = std::filesystem::absolute(argv[1]).string();
    p.launcher.assign(argv + 2, argv + argc);
  }
  skerrow::test::set_program(p);
  return RUN_ALL_TESTS();
}
