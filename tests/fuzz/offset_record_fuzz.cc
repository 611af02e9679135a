// A run on a small log after an offset file of any length and content. The first input byte
// picks the switches (-s, -t, -b, a read buffer of 3 bytes, -a); the rest is the offset file, and
// an empty input means there is none. Whatever the record says, the run must complete, print
// only a tail of one rolled log (with -a, followed by other rolled logs whole, each once)
// followed by a tail of the log, and record the log's end; a file that is not one record long
// must be refused with status 65, nothing printed and the file left as it was.
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "build_platform.h"
#include "cli/cli_main.h"
#include "engine/offset_record.h"
#include "jail.h"
#include "scratch.h"

namespace skerrow::fuzz {
namespace {

const std::string k_log = "one\ntwo\nthree\n";
const std::vector<std::string> k_rolled = {"rolled one\nrolled two\n", "older\n"};

Scratch& scratch() {
  static Scratch s = [] {
    Scratch made;
    made.add("log", k_log, 3000);
    made.add("log.1", k_rolled[0], 2000);
    made.add("log.2", k_rolled[1], 1000);
    return made;
  }();
  return s;
}

// Rolled logs whole, each at most once and none of those in `used`, followed by a tail of the log.
bool is_whole_rolled_then_log(std::string_view out, std::vector<bool> used) {
  if (std::string_view(k_log).ends_with(out)) return true;
  for (std::size_t i = 0; i < k_rolled.size(); ++i) {
    if (used[i] || !out.starts_with(k_rolled[i])) continue;
    used[i] = true;
    if (is_whole_rolled_then_log(out.substr(k_rolled[i].size()), used)) return true;
    used[i] = false;
  }
  return false;
}

// A tail of one rolled log, or nothing, then (with every generation) other rolled logs whole,
// then a tail of the log.
bool is_rolled_then_log(std::string_view out, bool all_rolled) {
  for (std::size_t split = 0; split <= out.size(); ++split) {
    std::string_view rolled = out.substr(0, split), rest = out.substr(split);
    std::vector<bool> used(k_rolled.size(), !all_rolled);
    for (std::size_t i = 0; i < k_rolled.size(); ++i) {
      if (rolled.empty() || !std::string_view(k_rolled[i]).ends_with(rolled)) continue;
      used[i] = true;
      if (is_whole_rolled_then_log(rest, used)) return true;
      used[i] = !all_rolled;
    }
    if (rolled.empty() && is_whole_rolled_then_log(rest, used)) return true;
  }
  return false;
}

std::vector<std::string> arguments(std::uint8_t switches) {
  std::vector<std::string> args = {"skerrow", "-l", "log"};
  if (switches & 1) args.push_back("-s");
  if (switches & 2) args.push_back("-t");
  if (switches & 4) args.push_back("-b");
  if (switches & 8) args.insert(args.end(), {"-r", "3"});
  if (switches & 16) args.push_back("-a");
  return args;
}

}  // namespace
}  // namespace skerrow::fuzz

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  skerrow::fuzz::scratch();
  skerrow::fuzz::output_file();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace skerrow;
  using namespace skerrow::fuzz;
  Scratch& dir = scratch();
  std::uint8_t switches = size ? data[0] : 0;
  std::string record_in;
  if (size) {
    record_in.assign(reinterpret_cast<const char*>(data) + 1, size - 1);
    dir.write("offset.log", record_in);
  }
  std::vector<std::string> args = arguments(switches);
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  empty_output();

  Descriptors before = open_descriptors();
  int status;
  {
    Jail jail(dir.fd());
    QuietStreams quiet(output_file());
    status = cli_main(static_cast<int>(argv.size() - 1), argv.data());
  }
  if (open_descriptors() != before) fail("a descriptor was left open");
  std::string out = read_output();
  std::string record_out = dir.read("offset.log");
  // An offset file that is not one record long is some other file.
  if (size && record_in.size() != static_cast<std::size_t>(platform.record.length)) {
    if (status != 65 || !out.empty() || record_out != record_in)
      fail("a file that is not one record long was not left alone");
    dir.reset();
    return 0;
  }
  if (status != 0) fail("the run failed with status " + std::to_string(status));

  if (switches & 1 ? !out.empty() : !is_rolled_then_log(out, switches & 16))
    fail("the output is not a tail of a rolled log followed by a tail of the log");
  if (switches & 2) {
    if (size ? record_out != record_in : dir.exists("offset.log"))
      fail("a test run changed the offset file");
  } else {
    auto length = static_cast<std::size_t>(platform.record.length);
    OffsetRecord r = decode_record(reinterpret_cast<const unsigned char*>(record_out.data()),
                                   record_out.size(), platform.record);
    auto end = static_cast<std::int64_t>(k_log.size());
    if (record_out.size() != length || r.saved_inode != dir.inode("log") || r.saved_position != end ||
        r.saved_size != end)
      fail("the record does not hold the log's end");
  }
  dir.reset();
  return 0;
}
