// One run of the tail on a log: first run, increments, switches, and the record left behind.
#include "harness.h"

namespace skerrow::test {
namespace {

// Runs the program on small logs and compares output, error text, exit status and the record left
// behind with what is expected. The cases are data: each gives the files and record in place
// before a run and the results after it, and run_case handles them through the Tail fixture. The
// table serves twice, once as written and once through with_buffer_sizes, which adds a read buffer
// size to copies of suitable cases. Two more tests drive a Workspace themselves because they need
// several runs in one directory. The shared strings stand first because the table copies them
// during its own initialization.
const std::string k_log = "one\ntwo\nthree\n";  // 14 bytes
// These debug lines vary with the platform's types: the third form has no st_ino line, and fpos_t
// takes 16 bytes in the first form but 8 in the other two.
const std::string k_sizes = per_platform(
    "Debug 390 - file_stat.st_ino size: 8\nDebug 391 - file_stat.st_size size: 8\nDebug 392 - fpos_t size: 16\n",
    "Debug 390 - file_stat.st_ino size: 8\nDebug 391 - file_stat.st_size size: 8\nDebug 392 - fpos_t size: 8\n",
    "Debug 391 - file_stat.st_size size: 8\nDebug 392 - fpos_t size: 8\n");
// This text assumes a log named log, the default offset file and the default buffer of 4096 bytes,
// so a case that uses it must not change any of them. It is kept apart from k_sizes because -t and
// -s put their own line, 265 or 264, between the two.
const std::string k_summary =
    "Debug 259 - log_filename: log\nDebug 260 - offset_filename: " +
    per_platform("./offset.log", "./offset.log", ".\\offset.log") +
    "\nDebug 261 - oldlog_dir: .\nDebug 262 - oldlog_pat: log\nDebug 263 - Read buffer size: 4096\n";

const std::vector<Case> k_tail_cases = {
    {.name = "first_run", .args = {"log"}, .files = {{"log", k_log}}, .out = k_log, .offset_out = Record{"log", 14, 14}},
    {.name = "first_run_options", .args = {"-l", "log"}, .files = {{"log", k_log}}, .out = k_log, .offset_out = Record{"log", 14, 14}},
    {.name = "first_run_debug", .args = {"-l", "log", "-b"}, .files = {{"log", k_log}}, .out = k_log,
     .err = k_summary + k_sizes + "ERROR 425 - Assumed no offset file exists!\nDebug 622 - larger\n"
                                  "Debug 695 - print out the current log stuff: log\n",
     .offset_out = Record{"log", 14, 14}},
    {.name = "empty_log", .args = {"log"}, .files = {{"log", ""}}, .offset_out = Record{"log", 0, 0}},
    {.name = "empty_log_debug", .args = {"-b", "-l", "log"}, .files = {{"log", ""}},
     .err = k_summary + k_sizes + "ERROR 425 - Assumed no offset file exists!\nDebug 623 - same\n"
                                  "Debug 695 - print out the current log stuff: log\n",
     .offset_out = Record{"log", 0, 0}},
    {.name = "nothing_new", .args = {"-l", "log", "-b"}, .files = {{"log", k_log}}, .offset_in = Record{"log", 14, 14},
     .err = k_summary + k_sizes + "Debug 623 - same\nDebug 695 - print out the current log stuff: log\n",
     .offset_out = Record{"log", 14, 14}},
    {.name = "appended", .args = {"-b", "-l", "log"}, .files = {{"log", k_log}}, .offset_in = Record{"log", 4, 4}, .out = "two\nthree\n",
     .err = k_summary + k_sizes + "Debug 622 - larger\nDebug 695 - print out the current log stuff: log\n",
     .offset_out = Record{"log", 14, 14}},
    {.name = "partial_last_line", .args = {"log"}, .files = {{"log", "one\ntw"}}, .offset_in = Record{"log", 4, 4}, .out = "tw",
     .offset_out = Record{"log", 6, 6}},
    {.name = "given_offset_file", .args = {"log", "state"}, .files = {{"log", k_log}}, .offset_in = Record{"log", 8, 8}, .out = "three\n",
     .offset_out = Record{"log", 14, 14}, .offset_file = "state"},
    // Spelt otherwise than an option letter alone, a name that begins with '-' names the offset file.
    {.name = "offset_named_dot_slash_option", .args = {"log", "./-a"}, .files = {{"log", k_log}}, .out = k_log,
     .offset_out = Record{"log", 14, 14}, .offset_file = "-a"},
    {.name = "offset_named_unknown_letter", .args = {"log", "-x"}, .files = {{"log", k_log}}, .out = k_log,
     .offset_out = Record{"log", 14, 14}, .offset_file = "-x"},
    {.name = "offset_named_letters", .args = {"log", "-ab"}, .files = {{"log", k_log}}, .out = k_log,
     .offset_out = Record{"log", 14, 14}, .offset_file = "-ab"},
    {.name = "test_run", .args = {"-l", "log", "-t"}, .files = {{"log", k_log}}, .offset_in = Record{"log", 4, 4}, .out = "two\nthree\n"},
    {.name = "test_run_first", .args = {"-t", "-l", "log"}, .files = {{"log", k_log}}, .out = k_log},
    {.name = "test_run_debug", .args = {"-t", "-b", "-l", "log"}, .files = {{"log", k_log}}, .out = k_log,
     .err = k_summary + "Debug 265 - No offset_file update\n" + k_sizes +
            "ERROR 425 - Assumed no offset file exists!\nDebug 622 - larger\n"
            "Debug 695 - print out the current log stuff: log\n"},
    {.name = "no_output", .args = {"-s", "-l", "log"}, .files = {{"log", k_log}}, .offset_in = Record{"log", 4, 4}, .offset_out = Record{"log", 14, 14}},
    {.name = "no_output_first", .args = {"-l", "log", "-s"}, .files = {{"log", k_log}}, .offset_out = Record{"log", 14, 14}},
    {.name = "no_output_debug", .args = {"-s", "-b", "-l", "log"}, .files = {{"log", k_log}},
     .err = k_summary + "Debug 264 - No log output\n" + k_sizes +
            "ERROR 425 - Assumed no offset file exists!\nDebug 622 - larger\n"
            "Debug 695 - print out the current log stuff: log\nDebug 709 - Output suppressed.\n",
     .offset_out = Record{"log", 14, 14}},
    // Shorter than what was already read: the log was truncated and is read from its start.
    {.name = "position_beyond_end", .args = {"log"}, .files = {{"log", k_log}}, .offset_in = Record{"log", 20, 14},
     .out = k_log, .offset_out = Record{"log", 14, 14}},
    {.name = "negative_position_reads_from_start", .args = {"log"}, .files = {{"log", k_log}}, .offset_in = Record{"log", -3, 14}, .out = k_log,
     .offset_out = Record{"log", 14, 14}},
    // Standard output is binary on every platform: line ends pass as they are in the log.
    {.name = "crlf_line_ends", .args = {"log"}, .files = {{"log", "one\r\ntwo\r\n"}}, .out = "one\r\ntwo\r\n",
     .offset_out = Record{"log", 10, 10}},
    {.name = "mixed_line_ends", .args = {"log"}, .files = {{"log", "a\nb\r\nc\rd\n\r"}}, .out = "a\nb\r\nc\rd\n\r",
     .offset_out = Record{"log", 10, 10}},
    {.name = "binary_bytes", .args = {"log"}, .files = {{"log", std::string("a\0b\r\n\xff", 6)}}, .out = std::string("a\0b\r\n\xff", 6),
     .offset_out = Record{"log", 6, 6}},
    // -c: no line without its end; the record points past the last one printed.
    {.name = "complete_lines_half_line", .args = {"-c", "-l", "log"}, .files = {{"log", "one\ntw"}}, .out = "one\n",
     .offset_out = Record{"log", 4, 6}},
    {.name = "complete_lines_rest_of_half_line", .args = {"-c", "-l", "log"}, .files = {{"log", "one\ntwo\nthr"}},
     .offset_in = Record{"log", 4, 6}, .out = "two\n", .offset_out = Record{"log", 8, 11}},
    {.name = "complete_lines_no_line_end", .args = {"-c", "-l", "log"}, .files = {{"log", "abc"}},
     .offset_out = Record{"log", 0, 3}},
    {.name = "complete_lines_all_ended", .args = {"-l", "log", "-c"}, .files = {{"log", k_log}}, .out = k_log,
     .offset_out = Record{"log", 14, 14}},
    {.name = "complete_lines_longer_than_buffer", .args = {"-c", "-l", "log"},
     .files = {{"log", "a\n" + std::string(10000, 'x') + "\nyy"}}, .out = "a\n" + std::string(10000, 'x') + "\n",
     .offset_out = Record{"log", 10003, 10005}},
    // An unfinished line longer than the buffer, found from the end at every -r, and again by
    // each run that comes before its end.
    {.name = "complete_lines_long_unfinished_line", .args = {"-c", "-l", "log"},
     .files = {{"log", "one\n" + std::string(10000, 'x')}}, .out = "one\n", .offset_out = Record{"log", 4, 10004}},
    {.name = "complete_lines_long_unfinished_line_again", .args = {"-c", "-l", "log"},
     .files = {{"log", "one\n" + std::string(10000, 'x')}}, .offset_in = Record{"log", 4, 10004},
     .offset_out = Record{"log", 4, 10004}},
    {.name = "complete_lines_no_output", .args = {"-c", "-s", "-l", "log"}, .files = {{"log", "one\ntw"}},
     .offset_out = Record{"log", 4, 6}},
    {.name = "complete_lines_no_output_long_tail", .args = {"-s", "-c", "-l", "log"},
     .files = {{"log", "one\n" + std::string(10000, 'x')}}, .offset_out = Record{"log", 4, 10004}},
    {.name = "complete_lines_no_output_no_line_end", .args = {"-c", "-s", "-l", "log"}, .files = {{"log", "abc"}},
     .offset_out = Record{"log", 0, 3}},
    {.name = "complete_lines_test_run", .args = {"-c", "-t", "-l", "log"}, .files = {{"log", "one\ntw"}}, .out = "one\n"},
    {.name = "missing_log", .args = {"log"}, .err = "ERROR 390 - File log cannot be read.\n", .status = 72},
    {.name = "missing_log_keeps_record", .args = {"log"}, .files = {{"offset.log", "12345678"}}, .err = "ERROR 390 - File log cannot be read.\n",
     .status = 72},
    {.name = "log_is_directory", .args = {"log"}, .err = "ERROR 390 - File log cannot be read.\n", .status = 72, .dirs = {"log"}},
    {.name = "log_is_socket", .args = {"log"}, .err = "ERROR 390 - File log cannot be read.\n", .status = 72, .sockets = {"log"}},
    // The null device takes the record and keeps its mode.
    {.name = "offset_file_is_null_device", .args = {"log", on_windows() ? "NUL" : "/dev/null"},
     .files = {{"log", k_log}}, .out = k_log},
    // An offset file that cannot be made stops the run before it prints.
    {.name = "offset_file_unreadable_prints_nothing", .args = {"-l", "log", "-o", "o/"}, .files = {{"log", k_log}},
     .err = "ERROR 720 - File o/ cannot be created. Check your permissions.\n", .status = 77},
    {.name = "offset_file_in_missing_directory", .args = {"log", "none/state"}, .files = {{"log", k_log}},
     .err = "ERROR 720 - File none/state cannot be created. Check your permissions.\n", .status = 77},
    {.name = "offset_file_under_regular_file", .args = {"log", "log/state"}, .files = {{"log", k_log}},
     .err = "ERROR 720 - File log/state cannot be created. Check your permissions.\n", .status = 77},
    // A directory that takes no new file, whatever the permission bits say to root.
    {.name = "offset_file_in_proc", .args = {"log", "/proc/skerrow.offset"}, .files = {{"log", k_log}},
     .err = "ERROR 720 - File /proc/skerrow.offset cannot be created. Check your permissions.\n", .status = 77},
    // A record cut short is no offset file: skerrow never leaves one.
    {.name = "short_record_is_no_offset_file", .args = {"log"}, .files = {{"log", k_log}, {"offset.log", std::string(12, '\0')}},
     .err = "ERROR 737 - File ./offset.log is not an offset file (shorter than a record); it was left alone.\n",
     .status = 65,
     .windows_err = "ERROR 737 - File .\\offset.log is not an offset file (shorter than a record); it was left alone.\n"},
};

// The fixture adds no state of its own; it exists so that both instantiations below share one test
// body.
class Tail : public testing::TestWithParam<Case> {};
TEST_P(Tail, Case) { run_case(GetParam()); }
INSTANTIATE_TEST_SUITE_P(Tail, Tail, testing::ValuesIn(k_tail_cases), CaseName());

// Every successful case without debug lines again at several read buffer sizes: the output and
// the record never depend on the size.
std::vector<Case> with_buffer_sizes(const std::vector<Case>& cases) {
  std::vector<Case> out;
  // Each sized case's name is a bare pointer into one of these strings, so they must outlive this
  // function: the returned cases are used long after it ends. That is why the vector is static.
  static std::vector<std::string> names;
  // The vector must not reallocate while it is filled. A short string may keep its characters
  // inside the string object, so moving it would leave earlier name pointers dangling. One name
  // per case and size is the most a single call can add; a second call would add to the same
  // vector and could outgrow this room.
  names.reserve(cases.size() * k_buffer_sizes.size());
  for (const Case& c : cases) {
    // Only command lines that begin with a two-character option can take -r as well. {"-l", "log"}
    // qualifies, while {"log", "state"} uses the form with plain names, which the table does not
    // mix with options.
    bool options = !c.args.empty() && c.args[0].size() == 2 && c.args[0][0] == '-';
    // Expected error text rules a case out because the debug summary in it states a buffer size of
    // 4096, which would no longer hold with -r. So "first_run_options" is kept and
    // "first_run_debug" is dropped.
    if (!options || c.status != 0 || !c.err.empty()) continue;
    for (const std::string& size : k_buffer_sizes) {
      // An empty entry would pass an empty string as the value of -r and leave the test name
      // ending in "_r".
      if (size.empty()) continue;
      Case sized = c;
      // Only the arguments and the name change. The expected output and record stay those of the
      // original case, which is what makes the comparison across sizes meaningful.
      sized.args.insert(sized.args.end(), {"-r", size});
      names.push_back(std::string(c.name) + "_r" + size);
      sized.name = names.back().c_str();
      out.push_back(sized);
    }
  }
  return out;
}

// A second prefix keeps these tests apart from the first instantiation of the same fixture.
INSTANTIATE_TEST_SUITE_P(TailSized, Tail, testing::ValuesIn(with_buffer_sizes(k_tail_cases)), CaseName());

// Run after run, each prints exactly what was appended since the one before, a line cut short
// included, while test runs print the same again and change nothing.
TEST(RunAfterRun, PrintsOnlyWhatIsNew) {
  // One workspace lasts for all the steps, so the record left by one run is the starting point of
  // the next.
  Workspace w;
  struct Step {
    std::string append;
    std::vector<std::string> args;
    std::string out;
  };
  // The order matters. After the first two steps the position is 4; both -t runs print the 7 new
  // bytes and leave it there, so the plain run prints them again and moves it to 11. The -r 1 run
  // then finishes the cut line and reaches 14. The -s run prints nothing but still moves past
  // "four\n" to 19, so the last step prints "five\n" alone.
  const Step steps[] = {
      {"one\n", {"log"}, "one\n"},
      {"", {"log"}, ""},
      {"two\nthr", {"-t", "-l", "log"}, "two\nthr"},
      {"", {"-t", "-l", "log"}, "two\nthr"},
      {"", {"log"}, "two\nthr"},
      {"ee\n", {"-l", "log", "-r", "1"}, "ee\n"},
      {"four\n", {"-s", "-l", "log"}, ""},
      {"five\n", {"log"}, "five\n"},
  };
  std::size_t length = 0;
  for (const Step& step : steps) {
    SCOPED_TRACE(step.out);
    w.append("log", step.append);
    length += step.append.size();
    Result r = w.run(step.args);
    EXPECT_EQ(r.out, step.out);
    EXPECT_EQ(r.status, 0);
  }
  // The appended pieces add up to 4 + 7 + 3 + 5 + 5 = 24 bytes, so position and size must both be
  // 24.
  EXPECT_EQ(w.read("offset.log"), w.record({"log", static_cast<std::int64_t>(length), static_cast<std::int64_t>(length)}));
}

// With just enough address space for a run with the default buffer, the largest buffer cannot
// be had: "Memory error", status 2, nothing printed or recorded.
TEST(ReadBufferMemory, AllocationFailure) {
  if (on_windows()) GTEST_SKIP() << "a Windows process gets no address space limit";
  if (!program().launcher.empty()) GTEST_SKIP() << "the emulator needs the address space itself";
  Workspace w;
  w.write("log", k_log);
  std::uint64_t limit = 256 << 10;
  // This finds the smallest multiple of 256 KiB in which a default run succeeds. The trial runs
  // use -t so that they leave no offset.log, which the last check relies on.
  while (limit < (64u << 20) && w.run({"-t", "-l", "log"}, {.memory_limit = limit}).status != 0)
    limit += 256 << 10;
  // Reaching 64 MiB means that no smaller limit let the program run, so there is nothing to test
  // against.
  if (limit >= (64u << 20)) GTEST_SKIP() << "the program needs more address space than expected";
  // The limit exceeds what the default run needs by less than one 256 KiB step, while this buffer
  // of 1 MiB asks for 1,044,480 bytes more than the default 4096. There is no -t here, so a
  // missing offset.log shows that the run stopped before recording.
  Result r = w.run({"-l", "log", "-r", "1048576"}, {.memory_limit = limit});
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "Memory error");
  EXPECT_EQ(r.status, 2);
  EXPECT_FALSE(w.exists("offset.log"));
}

}  // namespace
}  // namespace skerrow::test
