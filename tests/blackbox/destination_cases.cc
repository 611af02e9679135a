// Where standard output goes and the read buffer size change neither the bytes printed nor the
// record: the kernel's copy, the buffered loop and -s all end where a read first comes up short.
#include <sys/stat.h>

#include <fstream>
#include <sstream>

#include "harness.h"

namespace skerrow::test {
namespace {

using test::PrintTo;  // shows a scene by its name

// A few MiB of numbered lines with every byte value among them; no buffer size tried divides its
// length, and the saved position below lies inside a line, off every chunk boundary.
const std::string k_big_log = [] {
  constexpr std::size_t k_length = (2 << 20) + 12345;
  std::string s;
  for (int i = 0; s.size() < k_length; ++i) s += "line " + std::to_string(i) + " of a busy log\n";
  for (int c = 0; c < 256; ++c) s[1000 + static_cast<std::size_t>(c)] = static_cast<char>(c);
  s.resize(k_length);
  return s;
}();
constexpr std::int64_t k_read = 1000003;
const auto k_big_size = static_cast<std::int64_t>(k_big_log.size());

struct Destination {
  const char* name;
  Spawn how;
  std::vector<std::string> switches = {};
  bool captured = true;  // false: the bytes are gone, only the record can be compared
  bool prints = true;
  bool appends = false;  // standard output is a file of earlier bytes, opened for appending
};

const std::string k_earlier = "collected before\n";

const std::vector<Destination> k_destinations = {
    {"file", {.stdout_kind = Stdout::file}},
    {"pipe", {.stdout_kind = Stdout::pipe}},
    {"dev_null", {.stdout_kind = Stdout::path, .stdout_path = on_windows() ? "NUL" : "/dev/null"}, {}, false},
    {"no_output", {.stdout_kind = Stdout::file}, {"-s"}, true, false},
    {"appended_file", {.stdout_kind = Stdout::path, .append_stdout = true}, {}, true, true, true},
};

// One situation on disk and what every run on it must print and record.
struct Scene {
  const char* name;
  std::string log;  // as given to -l
  std::map<std::string, std::string> files;
  std::optional<Record> offset_in;
  std::string out;
  Record offset_out;
  std::optional<std::string> windows_out = {};  // where Windows differs: a newline after a rolled log
};

// Where two large outputs first differ, instead of both in full.
std::string difference(const std::string& got, const std::string& want) {
  std::size_t at = 0;
  while (at < got.size() && at < want.size() && got[at] == want[at]) ++at;
  std::ostringstream s;
  s << got.size() << " bytes, expected " << want.size() << ", first difference at byte " << at;
  return s.str();
}

void expect_same_everywhere(const Scene& scene) {
  for (const Destination& d : k_destinations) {
    for (const std::string& size : k_buffer_sizes) {
      SCOPED_TRACE(std::string(d.name) + ", -r " + (size.empty() ? "default" : size));
      Workspace w;
      for (const auto& [name, bytes] : scene.files) w.write(name, bytes);
      if (scene.offset_in) w.write("offset.log", w.record(*scene.offset_in));
      std::vector<std::string> args = {"-l", scene.log, "-o", "offset.log"};
      args.insert(args.end(), d.switches.begin(), d.switches.end());
      if (!size.empty()) args.insert(args.end(), {"-r", size});
      Spawn how = d.how;
      if (d.appends) {
        w.write("collected", k_earlier);
        how.stdout_path = w.path("collected").string();
      }
      Result r = w.run(args, how);
      std::string want = !d.prints ? "" : on_windows() ? scene.windows_out.value_or(scene.out) : scene.out;
      std::string out = r.out;
      if (d.appends) {
        out = w.read("collected");
        want = k_earlier + want;
      }
      if (d.captured) {
        EXPECT_TRUE(out == want) << difference(out, want);
      }
      EXPECT_EQ(r.err, "");
      EXPECT_EQ(r.status, 0);
      EXPECT_EQ(w.read("offset.log"), w.record(scene.offset_out)) << "offset record";
    }
  }
}

const std::vector<Scene> k_scenes = {
    {"first_run", "log", {{"log", k_big_log}}, {}, k_big_log, {"log", k_big_size, k_big_size}},
    {"appended", "log", {{"log", k_big_log}}, Record{"log", k_read, k_read}, k_big_log.substr(k_read),
     {"log", k_big_size, k_big_size}},
    // Windows sees the moved log by its smaller size, and finds the same rolled log by its name.
    {"moved", "log", {{"log", "new log\n"}, {"log.1", k_big_log}}, Record{"log.1", k_read, k_read},
     k_big_log.substr(k_read) + "new log\n", {"log", 8, 8}, k_big_log.substr(k_read) + "\nnew log\n"},
    {"copied", "log", {{"log", "new\n"}, {"log.1", k_big_log}}, Record{"log", k_read, k_big_size},
     k_big_log.substr(k_read) + "new\n", {"log", 4, 4}, k_big_log.substr(k_read) + "\nnew\n"},
};

class Destinations : public testing::TestWithParam<Scene> {};
TEST_P(Destinations, SameBytesAndRecord) { expect_same_everywhere(GetParam()); }
INSTANTIATE_TEST_SUITE_P(Log, Destinations, testing::ValuesIn(k_scenes), CaseName());

// Files whose size is not where their data ends: procfs says 0, sysfs says 4096 for a few bytes.
// The record must hold where the reads ended and the size the status gave.
TEST(Destinations, PseudoFilesEndWhereTheReadsEnd) {
  if (on_windows()) GTEST_SKIP() << "no procfs or sysfs on Windows";
  int tried = 0;
  for (const char* path : {"/proc/version", "/sys/devices/system/cpu/online"}) {
    SCOPED_TRACE(path);
    std::ifstream in(path, std::ios::binary);
    struct stat st;
    if (!in || stat(path, &st) != 0) continue;
    std::ostringstream content;
    content << in.rdbuf();
    auto length = static_cast<std::int64_t>(content.str().size());
    ++tried;
    expect_same_everywhere({path, path, {}, {}, content.str(), {path, length, st.st_size}});
  }
  if (tried == 0) GTEST_SKIP() << "neither /proc/version nor /sys/devices/system/cpu/online is readable";
}

}  // namespace
}  // namespace skerrow::test
