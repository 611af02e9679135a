// The parts of a workspace that take the POSIX system's own calls.
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include "harness.h"

namespace skerrow::test {

// Prepares and inspects workspace files through system calls, including sockets, FIFOs, times and
// owners. File names are resolved by path() first. A FIFO's descriptor is handed to release_, so
// its bytes outlast the call that wrote them.
const char* full_device() { return "/dev/full"; }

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
  // At most one byte less than the field is copied, so the zeroed address keeps its terminator.
  p.copy(addr.sun_path, sizeof addr.sun_path - 1);
  bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
  close(fd);
  return true;
}

bool Workspace::make_fifo(const std::string& name, const std::string& held) {
  if (mkfifo(path(name).c_str(), 0600) != 0) return false;
  if (held.empty()) return true;
  // Opening for both reading and writing needs no peer at the other end. The descriptor must stay
  // open, since a FIFO drops unread bytes once its last descriptor closes.
  int fd = open(path(name).c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
  if (fd == -1) return false;
  release_.push_back([fd] { close(fd); });
  return ::write(fd, held.data(), held.size()) == static_cast<ssize_t>(held.size());
}

bool Workspace::keeps_birth_times() const {
  struct statx st;
  // statx can succeed without a birth time, so the returned mask decides.
  return statx(AT_FDCWD, dir_.c_str(), 0, STATX_BTIME, &st) == 0 && (st.stx_mask & STATX_BTIME);
}

bool Workspace::give_to(const std::string& name, unsigned owner) const {
  return geteuid() == 0 && lchown(path(name).c_str(), owner, static_cast<gid_t>(-1)) == 0;
}

}  // namespace skerrow::test
