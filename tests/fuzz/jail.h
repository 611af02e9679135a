// Keeping every name a fuzzed run opens inside one directory, as chroot would, without chroot:
// the fuzzer itself must still reach its corpus, /proc and the symbolizer.
#pragma once

namespace skerrow::fuzz {

// While it lives, open(), opendir(), linkat() and faccessat() called from the program resolve
// names inside the directory `dir_fd`: a leading '/' starts there and ".." never climbs above it.
class Jail {
 public:
  explicit Jail(int dir_fd);
  ~Jail();
  Jail(const Jail&) = delete;
  Jail& operator=(const Jail&) = delete;
};

}  // namespace skerrow::fuzz
