// The program opens names only through open() and opendir(), names a new offset file with
// linkat() and asks whether one can be made with faccessat(); its directory scans take the status
// of bare entry names relative to the open listing. The fuzz targets are linked with --wrap for
// those four calls, so they land here. The scratch
// directory holds no symbolic links, so resolving ".." by counting components matches what the
// kernel does.
#include "jail.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdarg>
#include <string>
#include <string_view>

namespace skerrow::fuzz {
namespace {

int g_dir = AT_FDCWD;

// The name relative to the jail: leading '/' dropped, a ".." at the jail's top made ".".
std::string inside(const char* path) {
  std::string_view rest(path);
  bool absolute = rest.starts_with('/');
  while (rest.starts_with('/')) rest.remove_prefix(1);
  if (rest.empty()) return absolute ? "." : "";
  std::string out;
  int depth = 0;
  for (;;) {
    std::size_t slash = rest.find('/');
    std::string_view part = rest.substr(0, slash);
    if (part == "..") {
      if (depth == 0) part = ".";
      else --depth;
    } else if (!part.empty() && part != ".") {
      ++depth;
    }
    out += part;
    if (slash == std::string_view::npos) return out;
    out += '/';
    rest.remove_prefix(slash + 1);
  }
}

}  // namespace

Jail::Jail(int dir_fd) { g_dir = dir_fd; }
Jail::~Jail() { g_dir = AT_FDCWD; }

}  // namespace skerrow::fuzz

using skerrow::fuzz::g_dir;
using skerrow::fuzz::inside;

extern "C" int __wrap_open(const char* path, int flags, ...) {
  mode_t mode = 0;
  if ((flags & O_CREAT) || (flags & O_TMPFILE) == O_TMPFILE) {
    va_list args;
    va_start(args, flags);
    mode = va_arg(args, mode_t);
    va_end(args);
  }
  if (g_dir == AT_FDCWD) return openat(AT_FDCWD, path, flags, mode);
  return openat(g_dir, inside(path).c_str(), flags, mode);
}

extern "C" int __real_linkat(int old_dir, const char* old_path, int new_dir, const char* new_path, int flags);

// The old name may be an open file's own (empty with AT_EMPTY_PATH, or under /proc/self/fd), which
// is no name in the file system.
extern "C" int __wrap_linkat(int old_dir, const char* old_path, int new_dir, const char* new_path, int flags) {
  if (g_dir == AT_FDCWD) return __real_linkat(old_dir, old_path, new_dir, new_path, flags);
  std::string_view old_name(old_path);
  bool own_name = old_name.empty() || old_name.starts_with("/proc/self/fd/");
  std::string old_inside = own_name ? std::string(old_name) : inside(old_path);
  return __real_linkat(own_name ? old_dir : g_dir, old_inside.c_str(), g_dir, inside(new_path).c_str(), flags);
}

extern "C" int __real_faccessat(int dir, const char* path, int mode, int flags);

extern "C" int __wrap_faccessat(int dir, const char* path, int mode, int flags) {
  if (g_dir == AT_FDCWD) return __real_faccessat(dir, path, mode, flags);
  return __real_faccessat(g_dir, inside(path).c_str(), mode, flags);
}

extern "C" DIR* __wrap_opendir(const char* path) {
  std::string name = g_dir == AT_FDCWD ? std::string(path) : inside(path);
  int fd = openat(g_dir, name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd == -1) return nullptr;
  DIR* dir = fdopendir(fd);
  if (!dir) close(fd);
  return dir;
}
