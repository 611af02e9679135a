// The parts of a workspace that differ on Windows, where files have no inode numbers and there
// are no socket files or FIFOs.
#include <windows.h>

#include <chrono>
#include <thread>

#include "harness.h"

namespace skerrow::test {

// Only Wine's ntdll names its version.
const char* full_device() {
  static const bool wine = GetProcAddress(GetModuleHandleA("ntdll.dll"), "wine_get_version") != nullptr;
  return wine ? "Z:\\dev\\full" : nullptr;
}

std::uint64_t Workspace::inode(const std::string&) const { return 0; }

void Workspace::set_mtime(const std::string& name, std::int64_t seconds) const {
  using std::chrono::file_clock;
  std::chrono::sys_seconds when{std::chrono::seconds{seconds}};
  std::filesystem::last_write_time(path(name), file_clock::from_sys(when));
}

bool Workspace::make_socket(const std::string&) const { return false; }

bool Workspace::make_fifo(const std::string&, const std::string&) { return false; }

// Wine gives the time of a file's last change as its creation time; Windows keeps the real one.
bool Workspace::keeps_birth_times() const {
  std::string probe = path("birth-time-probe").string();
  auto made = [&] {
    WIN32_FILE_ATTRIBUTE_DATA data{};
    GetFileAttributesExA(probe.c_str(), GetFileExInfoStandard, &data);
    return (static_cast<std::uint64_t>(data.ftCreationTime.dwHighDateTime) << 32) | data.ftCreationTime.dwLowDateTime;
  };
  write("birth-time-probe", "a");
  std::uint64_t before = made();
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  append("birth-time-probe", "b");
  bool kept = made() == before;
  std::filesystem::remove(probe);
  return kept;
}

bool Workspace::give_to(const std::string&, unsigned) const { return false; }

}  // namespace skerrow::test
