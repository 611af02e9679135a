// The parts of a workspace that take the POSIX system's own calls.
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include "harness.h"

namespace skerrow::test {

std::uint64_t Workspace::inode(const std::string& name) const {
  struct stat st;
  return stat(path(name).c_str(), &st) == 0 ? st.st_ino : 0;
}

void Workspace::set_mtime(const std::string& name, std::int64_t seconds) const {
  auto whole = static_cast<time_t>(seconds);
  timespec times[2] = {{whole, 0}, {whole, 0}};
  utimensat(AT_FDCWD, path(name).c_str(), times, AT_SYMLINK_NOFOLLOW);
}

bool Workspace::make_socket(const std::string& name) const {
  int fd = socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  std::string p = path(name).string();
  p.copy(addr.sun_path, sizeof addr.sun_path - 1);
  bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
  close(fd);
  return true;
}

}  // namespace skerrow::test
