// The front end on any command line of up to 14 arguments: the input is the arguments, each
// ended by a zero byte (the last one may run to the input's end). Every run must end with a
// documented status, leave no descriptor open and stay inside the scratch directory.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "build_platform.h"
#include "cli/cli_main.h"
#include "engine/offset_record.h"
#include "jail.h"
#include "scratch.h"

namespace skerrow::fuzz {
namespace {

constexpr std::size_t k_max_arguments = 14;

// A log, two rolled logs and an offset record that points at the moved one, so that short
// command lines reach every part of a run.
Scratch& scratch() {
  static Scratch s = [] {
    Scratch made;
    made.add("log", "one\ntwo\nthree\n", 3000);
    made.add("log.1", "rolled one\nrolled two\n", 2000);
    made.add("log.2", "older\n", 1000);
    OffsetRecord moved{made.inode("log.1"), 11, 22};
    RecordBytes bytes = encode_record(moved, platform.record);
    made.add("offset.log", std::string(bytes.begin(), bytes.begin() + platform.record.length));
    return made;
  }();
  return s;
}

std::vector<std::string> arguments(const std::uint8_t* data, std::size_t size) {
  std::vector<std::string> args;
  std::string current;
  for (std::size_t i = 0; i < size && args.size() < k_max_arguments; ++i) {
    if (data[i] == 0) {
      args.push_back(std::move(current));
      current.clear();
    } else {
      current += static_cast<char>(data[i]);
    }
  }
  if (!current.empty() && args.size() < k_max_arguments) args.push_back(std::move(current));
  return args;
}

}  // namespace
}  // namespace skerrow::fuzz

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  skerrow::fuzz::scratch();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace skerrow::fuzz;
  Scratch& dir = scratch();
  std::vector<std::string> args = arguments(data, size);
  std::string program = "skerrow";
  std::vector<char*> argv{program.data()};
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);

  Descriptors before = open_descriptors();
  int status;
  {
    Jail jail(dir.fd());
    QuietStreams quiet(null_device());
    status = skerrow::cli_main(static_cast<int>(argv.size() - 1), argv.data());
  }
  if (!documented_status(status)) fail("undocumented exit status " + std::to_string(status));
  if (open_descriptors() != before) fail("a descriptor was left open");
  dir.reset();
  return 0;
}
