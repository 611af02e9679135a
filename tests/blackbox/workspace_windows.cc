// The parts of a workspace that differ on Windows, where files have no inode numbers and there
// are no socket files.
#include <chrono>

#include "harness.h"

namespace skerrow::test {

std::uint64_t Workspace::inode(const std::string&) const { return 0; }

void Workspace::set_mtime(const std::string& name, std::int64_t seconds) const {
  using std::chrono::file_clock;
  std::chrono::sys_seconds when{std::chrono::seconds{seconds}};
  std::filesystem::last_write_time(path(name), file_clock::from_sys(when));
}

bool Workspace::make_socket(const std::string&) const { return false; }

}  // namespace skerrow::test
