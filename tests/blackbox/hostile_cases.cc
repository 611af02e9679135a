// A hostile environment: names that hold blanks, newlines, '%' and bytes that are not UTF-8 are
// printed as they are, but for the newline, which is shown as "\n", and never read as formats; an
// offset record no run could have written still gives a defined run.
#include <limits>
#include <random>

#include "harness.h"

namespace skerrow::test {
namespace {

// A name, or a part of one; Windows allows no control characters in names.
const std::string k_odd = on_windows() ? "a b%s%n%%\xff\xfe" : "a b\n%s%n%%\xff\xfe";
const std::string k_odd_rolled = "log" + k_odd;
// As messages show it.
const std::string k_odd_shown = on_windows() ? k_odd : "a b\\n%s%n%%\xff\xfe";
const std::string k_odd_rolled_shown = "log" + k_odd_shown;
const std::string k_log = "one\ntwo\n";
const std::string k_old = "old1\nold2\n";
const std::string k_new = "new\n";
const std::string k_too_long(300, 'x');  // a link target whose status fails with ENAMETOOLONG
constexpr std::int64_t k_min = std::numeric_limits<std::int64_t>::min();
constexpr std::int64_t k_max = std::numeric_limits<std::int64_t>::max();

std::string summary(const std::string& log, const std::string& offset_file) {
  return "Debug 259 - log_filename: " + log + "\nDebug 260 - offset_filename: " + offset_file +
         "\nDebug 261 - oldlog_dir: .\nDebug 262 - oldlog_pat: " + log + "\nDebug 263 - Read buffer size: 4096\n" +
         per_platform(
             "Debug 390 - file_stat.st_ino size: 8\nDebug 391 - file_stat.st_size size: 8\nDebug 392 - fpos_t size: 16\n",
             "Debug 390 - file_stat.st_ino size: 8\nDebug 391 - file_stat.st_size size: 8\nDebug 392 - fpos_t size: 8\n",
             "Debug 391 - file_stat.st_size size: 8\nDebug 392 - fpos_t size: 8\n");
}
const std::string k_print_log = "Debug 695 - print out the current log stuff: log\n";
const std::string k_here = per_platform("./", "./", ".\\");  // a derived offset file's directory
// The Windows build numbers the copied case's lines apart.
const std::string k_copied_windows = "Debug 621 - smaller\nDebug 621 - Log file has copied/smaller!, Log dir is: .\n"
                                     "Debug 658 - Old log file found: ";

const std::vector<Case> k_name_cases = {
    {.name = "missing_log", .args = {k_odd}, .err = "ERROR 390 - File " + k_odd_shown + " cannot be read.\n", .status = 72},
    {.name = "debug_lines", .args = {"-b", "-l", k_odd}, .files = {{k_odd, k_log}}, .out = k_log,
     .err = summary(k_odd_shown, k_here + "offset." + k_odd_shown) + "ERROR 425 - Assumed no offset file exists!\nDebug 622 - larger\n"
            "Debug 695 - print out the current log stuff: " + k_odd_shown + "\n",
     .offset_out = Record{k_odd.c_str(), 8, 8}, .offset_file = "offset." + k_odd},
    {.name = "unrecognised_argument", .args = {"-l", "log", k_odd},
     .err = "ERROR 181 - Input parameter error, " + k_odd_shown + ".\n", .status = 65},
    {.name = "read_buffer_text", .args = {"-l", "log", "-r", "%d%n\xff"},
     .err = "ERROR 170 - Read Buffer %d%n\xff is too small or too large.\n", .status = 65},
    {.name = "name_too_long", .args = {"-l", std::string(2041, '%')},
     .err = "ERROR 150 - Log filename " + std::string(2041, '%') + " is too long.\n", .status = 65},
    {.name = "offset_file_cannot_be_created", .args = {"log", "none/" + k_odd}, .files = {{"log", k_log}},
     .err = "ERROR 720 - File none/" + k_odd_shown + " cannot be created. Check your permissions.\n", .status = 77},
    {.name = "copied_rolled_log", .args = {"-b", "-l", "log"}, .files = {{"log", k_new}, {k_odd_rolled, k_old}},
     .offset_in = Record{"log", 5, 10}, .out = "old2\n" + k_new,
     .err = summary("log", "./offset.log") + "Debug 621 - smaller\nDebug 457 - Log file has copied/smaller!, Log dir is: .\n"
            "Debug 494 - Old log file found: " + k_odd_rolled_shown + "\nDebug 506 - Copied file is here: ./" + k_odd_rolled_shown +
            "\n" + k_print_log,
     .offset_out = Record{"log", 4, 4}, .mtimes = {{k_odd_rolled, 1000}}, .windows_out = "old2\n\n" + k_new,
     .windows_err = summary("log", ".\\offset.log") + k_copied_windows + k_odd_rolled_shown +
                    "\nDebug 670 - Copied file is here: ./" + k_odd_rolled_shown + "\n" + k_print_log},
    {.name = "moved_rolled_log", .args = {"-b", "-l", "log"}, .files = {{"log", k_new}, {k_odd, k_old}},
     .offset_in = Record{k_odd.c_str(), 5, 10}, .out = "old2\n" + k_new,
     .err = summary("log", "./offset.log") + "Debug 621 - smaller\nDebug 540 - Log file has moved!, Log dir is: .\n"
            "Debug 563 - Log file found!, Log is: " + k_odd_shown + "\nDebug 583 - Moved file is here: ./" + k_odd_shown + "\n" +
            k_print_log,
     .offset_out = Record{"log", 4, 4}, .needs_inodes = true},
    {.name = "copied_directory_missing", .args = {"-l", "log", "-d", k_odd}, .files = {{"log", k_new}},
     .offset_in = Record{"log", 5, 10}, .err = "ERROR 488 - Couldn't open the directory: " + k_odd_shown + "\n", .status = 72,
     .windows_err = "ERROR 652 - Couldn't open the directory: " + k_odd_shown + "\n", .windows_status = 3},
    {.name = "moved_directory_missing", .args = {"-l", "log", "-d", k_odd}, .files = {{"log", k_new}},
     .offset_in = Record{nullptr, 5, 10}, .err = "ERROR 570 - Couldn't open the directory: " + k_odd_shown, .status = 72,
     .needs_inodes = true},
    // A link whose target name is too long to follow is passed over as the link it is.
    {.name = "copied_long_link_passed_over", .args = {"log"}, .files = {{"log", k_new}}, .offset_in = Record{"log", 5, 10},
     .out = k_new, .offset_out = Record{"log", 4, 4}, .links = {{k_odd_rolled, k_too_long}}},
    {.name = "moved_long_link_passed_over", .args = {"log"}, .files = {{"log", k_new}}, .offset_in = Record{nullptr, 5, 10},
     .out = k_new, .offset_out = Record{"log", 4, 4}, .links = {{k_odd, k_too_long}}, .needs_inodes = true},
    {.name = "moved_cannot_be_opened", .args = {"log"}, .files = {{"log", k_new}}, .offset_in = Record{k_odd.c_str(), 5, 10},
     .err = "ERROR 589 - File ./" + k_odd_shown + " cannot be read.\n", .status = 72, .sockets = {k_odd}, .needs_inodes = true},
};

class OddNames : public testing::TestWithParam<Case> {};
TEST_P(OddNames, PrintedAsTheyAre) { run_case(GetParam()); }
INSTANTIATE_TEST_SUITE_P(Hostile, OddNames, testing::ValuesIn(k_name_cases), CaseName());

// Positions and sizes no run could have recorded: a negative position reads from the start, one
// past the end of any file yields nothing from that file.
const std::vector<Case> k_record_cases = {
    {.name = "position_most_negative", .args = {"log"}, .files = {{"log", k_log}}, .offset_in = Record{"log", k_min, 0},
     .out = k_log, .offset_out = Record{"log", 8, 8}},
    {.name = "position_beyond_any_file", .args = {"log"}, .files = {{"log", k_log}}, .offset_in = Record{"log", k_max, 8},
     .out = k_log, .offset_out = Record{"log", 8, 8}},
    {.name = "size_negative", .args = {"log"}, .files = {{"log", k_log}}, .offset_in = Record{"log", 4, -1},
     .out = "two\n", .offset_out = Record{"log", 8, 8}},
    {.name = "size_largest", .args = {"log"}, .files = {{"log", k_log}}, .offset_in = Record{"log", 4, k_max},
     .out = k_log, .offset_out = Record{"log", 8, 8}},
    // On Windows one newline follows the rolled log's rest, and the moved log is seen as copied.
    {.name = "copied_position_most_negative", .args = {"log"}, .files = {{"log", k_new}, {"log.1", k_old}},
     .offset_in = Record{"log", k_min, 10}, .out = k_old + k_new, .offset_out = Record{"log", 4, 4},
     .windows_out = k_old + "\n" + k_new},
    {.name = "moved_position_negative", .args = {"log"}, .files = {{"log", k_new}, {"log.1", k_old}},
     .offset_in = Record{"log.1", -1, 10}, .out = k_old + k_new, .offset_out = Record{"log", 4, 4},
     .windows_out = k_old + "\n" + k_new},
    // Further than the file system lets a file be positioned (on ext4, beyond 16 TiB).
    {.name = "copied_position_beyond_any_file", .args = {"log"}, .files = {{"log", k_new}, {"log.1", k_old}},
     .offset_in = Record{"log", k_max, k_max}, .out = k_new, .offset_out = Record{"log", 4, 4},
     .windows_out = "\n" + k_new},
    {.name = "moved_position_beyond_any_file", .args = {"log"}, .files = {{"log", k_new}, {"log.1", k_old}},
     .offset_in = Record{"log.1", k_max, 10}, .out = k_new, .offset_out = Record{"log", 4, 4},
     .windows_out = "\n" + k_new},
};

class ImpossibleRecords : public testing::TestWithParam<Case> {};
TEST_P(ImpossibleRecords, GiveADefinedRun) { run_case(GetParam()); }
INSTANTIATE_TEST_SUITE_P(Hostile, ImpossibleRecords, testing::ValuesIn(k_record_cases), CaseName());

// An offset file of random bytes, of every length up to twice a record's: one of a record's
// length holds an inode number that is not the log's, so the log is printed from its start and
// its end recorded; a file of any other length is no offset file and is left alone.
TEST(RandomOffsetFile, GivesADefinedRun) {
  std::mt19937_64 random(6);
  for (std::size_t length = 0; length <= 64; ++length) {
    SCOPED_TRACE(length);
    Workspace w;
    w.write("log", k_log);
    std::string bytes(length, '\0');
    for (char& b : bytes) b = static_cast<char>(random());
    w.write("offset.log", bytes);
    Result r = w.run({"log"});
    std::size_t record_length = w.record({"log", 8, 8}).size();
    if (length != record_length) {
      EXPECT_EQ(r.out, "");
      std::string reason = length == 0               ? "empty"
                           : length < record_length ? "shorter than a record"
                                                    : "longer than a record";
      EXPECT_EQ(r.err, "ERROR 737 - File " + k_here + "offset.log is not an offset file (" + reason +
                           "); it was left alone.\n");
      EXPECT_EQ(r.status, 65);
      EXPECT_EQ(w.read("offset.log"), bytes);
      continue;
    }
    EXPECT_EQ(r.out, k_log);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(w.read("offset.log"), w.record({"log", 8, 8}));
  }
}

}  // namespace
}  // namespace skerrow::test
