// Option -a: runs between rotations made the way logrotate makes them (moves, copies and
// truncations, dated names, another directory, deletions), and every line printed once, in order.
#include <chrono>
#include <filesystem>
#include <thread>

#include "build_platform.h"
#include "harness.h"

namespace skerrow::test {
namespace {
namespace fs = std::filesystem;
using test::PrintTo;  // shows a scenario by its name

// replace: A's bytes written over B, as a restore from a backup copy writes them.
enum class Op {
  run, plain_run, write, append, move, copy, replace, truncate, remove, mkdir, symlink, touch, compress,
  compress_begun, forge_inode, mark, future, whole_second, hour_ahead
};

// One thing done to the workspace: a run of the program, or a file operation on names a and b.
struct Step {
  Op op;
  std::string a = {}, b = {};
};

struct Scenario {
  const char* name;
  std::vector<Step> steps;
  std::string out;       // what all the runs printed together
  std::string err = {};  // what the last run wrote on standard error; the others write nothing
  std::vector<std::string> args = {};  // after -a -l log -o OFFSET
  std::string offset = "off";
  bool needs_inodes = false;
  bool needs_birth_times = false;
  // Where the record keeps no check, only times tell a copy made since, and whole-second times
  // within the previous run's second cannot: such a row is left to the layouts with a check.
  bool needs_check = false;
  // Where the record keeps no check (Solaris, Windows), the metadata alone decide.
  std::optional<std::string> unchecked_out = {}, unchecked_err = {};
  std::optional<std::string> windows_out = {};  // one newline follows each rolled log there
  // A build configured without zlib reads no gzip file and says so.
  std::optional<std::string> no_gzip_out = {}, no_gzip_err = {};
  bool needs_gzip = false;  // what is tested is how zlib's reading ends
  // A build configured without the library of the row's compressed files reads none of them and
  // says so.
  bool read_here = true;
  std::optional<std::string> unread_out = {}, unread_err = {};
};

// Longer than a run waits in a rolled log for its end.
const std::string k_long_line = "b1-" + std::string((1 << 20) + 100, 'x');

const std::string k_lost = "WARNING 741 - Some of log was rotated away before this run and is lost.\n";
// The same when the directory holds no regular file named like the log at all.
const std::string k_lost_elsewhere =
    "WARNING 741 - Some of log was rotated away before this run and is lost; . holds no rolled log of it "
    "(give -d where they are).\n";

// WARNING 742 for a generation in the run's directory that is there but was not printed.
std::string not_printed(const std::string& name, const std::string& reason) {
  return "WARNING 742 - " + std::string(on_windows() ? ".\\" : "./") + name + " was not printed: " + reason + ".\n";
}
std::string not_read_here(const std::string& name, const std::string& format) {
  return not_printed(name, format + " data, which this build does not read");
}

Step run() { return {Op::run}; }
Step write(std::string name, std::string text) { return {Op::write, std::move(name), std::move(text)}; }
Step append(std::string text) { return {Op::append, "log", std::move(text)}; }
Step move(std::string from, std::string to) { return {Op::move, std::move(from), std::move(to)}; }
// gzip as logrotate's compress runs it: NAME.gz with NAME's modification time, NAME removed.
Step compress(std::string name) { return {Op::compress, std::move(name)}; }
// gzip while it is still writing: the first half of NAME.gz, NAME still there.
Step compress_begun(std::string name) { return {Op::compress_begun, std::move(name)}; }
// A symbolic link NAME to TARGET.
Step symlink(std::string name, std::string target) { return {Op::symlink, std::move(name), std::move(target)}; }
// NAME's modification time set to 2100-01-01, as `touch -d` can set it.
Step future(std::string name) { return {Op::future, std::move(name)}; }
// NAME's modification time cut to its whole second, as a file system without fractions keeps it.
Step whole_second(std::string name) { return {Op::whole_second, std::move(name)}; }
// NAME's modification time an hour ahead, as a clock that ran ahead gave it, and stepped back since.
Step hour_ahead(std::string name) { return {Op::hour_ahead, std::move(name)}; }
// "|" in what the runs printed, where one run's output ends and the next one's begins.
Step mark() { return {Op::mark}; }
// logrotate's copytruncate: a new copy, then the log emptied in place.
std::vector<Step> copytruncate(const std::string& to) { return {{Op::copy, "log", to}, {Op::truncate, "log"}}; }

std::vector<Step> operator+(std::vector<Step> a, const std::vector<Step>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// The moved log a1 a2 found again only as a compressed file of `file`'s bytes, then a new log.
std::vector<Step> moved_and_replaced_by(const std::string& file, const std::string& name = "log.1.gz") {
  return {write("log", "a1\n"), run(), append("a2\n"), move("log", "log.1"), {Op::remove, "log.1"},
          write(name, file), write("log", "b1\n"), run()};
}

// "a1\na2\n" as xz, xz --format=lzma, zstd and bzip2 write it.
const std::string k_xz_a1_a2(
    "\xfd\x37\x7a\x58\x5a\x00\x00\x04\xe6\xd6\xb4\x46\x02\x00\x21\x01\x16\x00\x00\x00\x74\x2f"
    "\xe5\xa3\x01\x00\x05\x61\x31\x0a\x61\x32\x0a\x00\x00\x00\x69\x02\x94\xc0\x56\x67\xa3\x1a"
    "\x00\x01\x1e\x06\xc1\x2f\xa4\x1d\x1f\xb6\xf3\x7d\x01\x00\x00\x00\x00\x04\x59\x5a", 64);
const std::string k_lzma_a1_a2(
    "\x5d\x00\x00\x80\x00\xff\xff\xff\xff\xff\xff\xff\xff\x00\x30\x8c\x3d\x46\x23\xde\xde\xef"
    "\xed\x1f\xff\xfe\x09\x40\x00", 29);
const std::string k_zstd_a1_a2("\x28\xb5\x2f\xfd\x24\x06\x31\x00\x00\x61\x31\x0a\x61\x32\x0a\xd7\x47\xa9\x87", 19);
const std::string k_bzip2_a1_a2(
    "\x42\x5a\x68\x39\x31\x41\x59\x26\x53\x59\x19\x4c\xf4\x28\x00\x00\x02\x49\x00\x00\x10\x30"
    "\x00\x20\x00\x20\x00\x30\xcd\x34\x18\xc8\x0c\x67\x17\x72\x45\x38\x50\x90\x19\x4c\xf4\x28", 44);
// The same from a pipe, as logrotate's compresscmd gives it, at the levels that ask the most
// memory: the header then asks the level's whole window or dictionary, whatever the input.
// zstd -19: an 8 MiB window; zstd --long=27 and --ultra -22: 128 MiB.
const std::string k_zstd_19_a1_a2("\x28\xb5\x2f\xfd\x04\x68\x31\x00\x00\x61\x31\x0a\x61\x32\x0a\xd7\x47\xa9\x87", 19);
const std::string k_zstd_long_a1_a2("\x28\xb5\x2f\xfd\x04\x88\x31\x00\x00\x61\x31\x0a\x61\x32\x0a\xd7\x47\xa9\x87", 19);
// The same frame asking a window of 2 GiB (--long=31), more than any run allows.
const std::string k_zstd_2gib_a1_a2("\x28\xb5\x2f\xfd\x04\xa8\x31\x00\x00\x61\x31\x0a\x61\x32\x0a\xd7\x47\xa9\x87", 19);
// pzstd: a skippable frame that gives the next frame's size comes first.
const std::string k_pzstd_a1_a2(
    "\x50\x2a\x4d\x18\x04\x00\x00\x00\x13\x00\x00\x00\x28\xb5\x2f\xfd\x04\x58\x31\x00\x00\x61\x31\x0a"
    "\x61\x32\x0a\xd7\x47\xa9\x87", 31);
// A frame of "a1\n", a skippable frame, and a frame of "a2\n".
const std::string k_zstd_skippable_between_a1_a2(
    "\x28\xb5\x2f\xfd\x04\x58\x19\x00\x00\x61\x31\x0a\x38\x39\x27\x3d\x5e\x2a\x4d\x18\x02\x00\x00\x00"
    "xy\x28\xb5\x2f\xfd\x04\x58\x19\x00\x00\x61\x32\x0a\x14\x6c\x9b\xd2", 42);
// xz -9e and lzma -9e: a 64 MiB dictionary; bzip2 -1: 100 kB blocks.
const std::string k_xz_9e_a1_a2(
    "\xfd\x37\x7a\x58\x5a\x00\x00\x04\xe6\xd6\xb4\x46\x02\x00\x21\x01\x1c\x00\x00\x00\x10\xcf"
    "\x58\xcc\x01\x00\x05\x61\x31\x0a\x61\x32\x0a\x00\x00\x00\x69\x02\x94\xc0\x56\x67\xa3\x1a"
    "\x00\x01\x1e\x06\xc1\x2f\xa4\x1d\x1f\xb6\xf3\x7d\x01\x00\x00\x00\x00\x04\x59\x5a", 64);
const std::string k_lzma_9e_a1_a2(
    "\x5d\x00\x00\x00\x04\xff\xff\xff\xff\xff\xff\xff\xff\x00\x30\x8c\x3d\x46\x23\xde\xde\xef"
    "\xed\x1f\xff\xfe\x09\x40\x00", 29);
// The same asking a dictionary of 1 GiB.
const std::string k_lzma_1gib_a1_a2(
    "\x5d\x00\x00\x00\x40\xff\xff\xff\xff\xff\xff\xff\xff\x00\x30\x8c\x3d\x46\x23\xde\xde\xef"
    "\xed\x1f\xff\xfe\x09\x40\x00", 29);
const std::string k_bzip2_1_a1_a2(
    "\x42\x5a\x68\x31\x31\x41\x59\x26\x53\x59\x19\x4c\xf4\x28\x00\x00\x02\x49\x00\x00\x10\x30"
    "\x00\x20\x00\x20\x00\x30\xcd\x34\x18\xc8\x0c\x67\x17\x72\x45\x38\x50\x90\x19\x4c\xf4\x28", 44);

// A header line at the top of every new log, longer than the bytes a check covers.
const std::string k_header = "date,time,host,process,level,request,status,bytes,duration,message\n";

const std::string k_untold =
    "WARNING 750 - Some of log may be printed again: the times of its rolled logs cannot tell what the previous "
    "run printed.\n";

const std::vector<Scenario> k_scenarios = {
    {.name = "first_run_as_without", .steps = {write("log", "a1\n"), run()}, .out = "a1\n"},
    {.name = "no_rotation_as_without", .steps = {write("log", "a1\n"), run(), append("a2\n"), run()}, .out = "a1\na2\n"},
    {.name = "unrelated_file_added", .steps = {write("log", "a1\n"), run(), write("other", "x\n"), append("a2\n"), run()},
     .out = "a1\na2\n"},
    {.name = "create_two_rotations",
     .steps = {write("log", "a1\n"), run(), append("a2\n"), move("log", "log.1"), write("log", "b1\n"),
               move("log.1", "log.2"), move("log", "log.1"), write("log", "c1\n"), run()},
     .out = "a1\na2\nb1\nc1\n", .needs_inodes = true},
    // Names that sort against the order of rotation: the times decide.
    {.name = "dateext_three_rotations",
     .steps = {write("log", "a1\n"), run(), append("a2\n"), move("log", "log-3"), write("log", "b1\n"),
               move("log", "log-2"), write("log", "c1\n"), move("log", "log-1"), write("log", "d1\n"), run()},
     .out = "a1\na2\nb1\nc1\nd1\n", .needs_inodes = true},
    {.name = "olddir_two_rotations",
     .steps = {{Op::mkdir, "old"}, write("log", "a1\n"), run(), append("a2\n"), move("log", "old/log.1"),
               write("log", "b1\n"), move("old/log.1", "old/log.2"), move("log", "old/log.1"), write("log", "c1\n"), run()},
     .out = "a1\na2\nb1\nc1\n", .args = {"-d", "old"}, .needs_inodes = true},
    // rotate 1: the generation between the runs was deleted with what it held of a2.
    {.name = "create_generation_deleted",
     .steps = {write("log", "a1\n"), run(), append("a2\n"), move("log", "log.1"), write("log", "b1\n"),
               {Op::remove, "log.1"}, move("log", "log.1"), write("log", "c1\n"), run()},
     .out = "a1\nb1\nc1\n", .err = k_lost, .needs_inodes = true},
    {.name = "copytruncate_two_rotations",
     .steps = std::vector<Step>{write("log", "a1\n"), run(), append("a2\n")} + copytruncate("log.1") +
              std::vector<Step>{append("b1\n"), move("log.1", "log.2")} + copytruncate("log.1") +
              std::vector<Step>{append("c1\n"), run()},
     .out = "a1\na2\nb1\nc1\n", .windows_out = "a1\na2\n\nb1\n\nc1\n"},
    // The log held nothing when the second run looked, and was written, copied and truncated
    // before that run's record was written: the record points at the end of the copy printed,
    // not at the log's start, so the next run finds the copy made since by what follows it.
    // Where the record keeps no check, a record at the log's start is kept, and only times tell
    // that copy from the one printed: here the record's time comes after it. Windows, with
    // neither inode numbers nor a check, has only times, which the emulator keeps too coarsely
    // to make the outcome (both copies again, or each once) the same on every run.
    {.name = "copytruncate_while_the_log_held_nothing",
     .steps = std::vector<Step>{write("log", "a1\n"), run(), append("a2\n")} + copytruncate("log.1") +
              std::vector<Step>{run(), append("b1\n"), move("log.1", "log.2")} + copytruncate("log.1") +
              std::vector<Step>{append("c1\n"), {Op::touch, "off"}, run()},
     .out = "a1\na2\nb1\nc1\n", .needs_inodes = true, .unchecked_out = "a1\na2\nc1\n"},
    // rotate 1: the copy that held the position is gone; only the check can tell.
    {.name = "copytruncate_copy_replaced",
     .steps = std::vector<Step>{write("log", "a1\n"), run(), append("a2\n")} + copytruncate("log.1") +
              std::vector<Step>{append("b1\n"), {Op::remove, "log.1"}} + copytruncate("log.1") +
              std::vector<Step>{append("c1\n"), run()},
     .out = "a1\nb1\nc1\n", .err = k_lost, .unchecked_out = "a1\nc1\n", .unchecked_err = "",
     .windows_out = "a1\n\nc1\n"},
    {.name = "copytruncate_grown_back",
     .steps = std::vector<Step>{write("log", "a1\n"), run(), append("a2\n")} + copytruncate("log.1") +
              std::vector<Step>{append("b1\nb2\nb3\n"), run()},
     .out = "a1\na2\nb1\nb2\nb3\n", .windows_out = "a1\na2\n\nb1\nb2\nb3\n"},
    // The previous run was one without -a: its record has no check, and the copy's time tells.
    {.name = "grown_back_after_a_run_without",
     .steps = std::vector<Step>{write("log", "a1\n"), {Op::plain_run}, append("a2\n")} + copytruncate("log.1") +
              std::vector<Step>{append("b1\nb2\nb3\n"), run()},
     .out = "a1\na2\nb1\nb2\nb3\n", .windows_out = "a1\na2\n\nb1\nb2\nb3\n"},
    // Another log whose name begins with the log's is written all along, but was made before.
    {.name = "active_sibling_never_printed",
     .steps = std::vector<Step>{write("log.err", "e1\n"), write("log", "a1\n"), run(), {Op::append, "log.err", "e2\n"},
                                append("a2\n")} +
              copytruncate("log.1") + std::vector<Step>{append("b1\n"), run()},
     .out = "a1\na2\nb1\n", .needs_birth_times = true, .windows_out = "a1\na2\n\nb1\n"},
    // The same, written after the copy too: made before the copy, it is no later generation.
    {.name = "active_sibling_written_after_the_copy",
     .steps = std::vector<Step>{write("log.err", "e1\n"), write("log", "a1\n"), run(), append("a2\n")} +
              copytruncate("log.1") + std::vector<Step>{{Op::append, "log.err", "e2\n"}, append("b1\n"), run()},
     .out = "a1\na2\nb1\n", .needs_birth_times = true, .windows_out = "a1\na2\n\nb1\n"},
    // -c: the generations and the log are one stream: a generation's unfinished last line is
    // continued by the next file's first bytes as they stand; only the log's end waits.
    {.name = "complete_lines_across_generations",
     .steps = {write("log", "a1\nx"), run(), append("y"), move("log", "log.1"), write("log", "b1\n"), run()},
     .out = "a1\nxyb1\n", .args = {"-c"}, .needs_inodes = true},
    {.name = "complete_lines_copytruncate_split",
     .steps = std::vector<Step>{write("log", "a1\n"), run(), append("b1-pi")} + copytruncate("log.1") +
              std::vector<Step>{append("ece\n"), run()},
     .out = "a1\nb1-piece\n", .args = {"-c"}, .windows_out = "a1\nb1-pi\nece\n"},
    // -c while the log holds no "\n" yet: the stream's end is the generation's last "\n", where the
    // record points, and the next run goes on from there into the log.
    {.name = "complete_lines_end_in_copy_then_continued",
     .steps = std::vector<Step>{write("log", "a1\n"), run(), append("a2\nb1-pi")} + copytruncate("log.1") +
              std::vector<Step>{append("e"), run(), mark(), append("ce\n"), run()},
     .out = "a1\na2\n|b1-piece\n", .args = {"-c"}, .windows_out = "a1\na2\nb1-pi\n|ece\n"},
    // The last generation holds no "\n" at all: the stream ends in the one before it.
    {.name = "complete_lines_end_before_a_generation_without_newline",
     .steps = {write("log", "a1\n"), run(), append("a2\nb1-"), move("log", "log.1"), write("log", "pi"),
               move("log.1", "log.2"), move("log", "log.1"), write("log", "ec"), run(), mark(), append("e\nc1\n"), run()},
     .out = "a1\na2\n|b1-piece\nc1\n", .args = {"-c"}, .needs_inodes = true},
    // gzip is read forwards for its last "\n"; the next run finds the gzip file by its inode number.
    {.name = "complete_lines_end_in_gzip",
     .steps = {write("log", "a1\n"), run(), append("a2\nb1-pi"), move("log", "log.1"), compress("log.1"),
               write("log", "e"), run(), mark(), append("ce\n"), run()},
     .out = "a1\na2\n|b1-piece\n", .args = {"-c"}, .needs_inodes = true, .needs_gzip = true},
    // Compressed after the record pointed into it: found again by the check; where the record
    // keeps none, the new file cannot be told from a generation that holds nothing of the log.
    {.name = "complete_lines_end_compressed_since",
     .steps = {write("log", "a1\n"), run(), append("a2\nb1-pi"), move("log", "log.1"), write("log", "e"), run(),
               mark(), compress("log.1"), append("ce\n"), run()},
     .out = "a1\na2\n|b1-piece\n", .args = {"-c"}, .needs_inodes = true, .unchecked_out = "a1\na2\n|ece\n",
     .unchecked_err = k_lost, .needs_gzip = true},
    // An unfinished line longer than a later run would read again to wait for its end: printed as
    // it is, and the current log goes on with the stream.
    {.name = "complete_lines_long_unfinished_line_printed",
     .steps = {write("log", "a1\n"), run(), append(k_long_line), move("log", "log.1"), write("log", "e"), run(),
               mark(), append("\nc1\n"), run()},
     .out = "a1\n" + k_long_line + "|e\nc1\n", .args = {"-c"}, .needs_inodes = true},
    {.name = "complete_lines_long_unfinished_line_in_gzip_printed",
     .steps = {write("log", "a1\n"), run(), append(k_long_line), move("log", "log.1"), compress("log.1"),
               write("log", "e"), run(), mark(), append("\nc1\n"), run()},
     .out = "a1\n" + k_long_line + "|e\nc1\n", .args = {"-c"}, .needs_inodes = true, .needs_gzip = true},
    // compress without delaycompress: the moved log is found again only as a gzip file.
    {.name = "create_compressed_at_once",
     .steps = {write("log", "a1\n"), run(), append("a2\n"), move("log", "log.1"), compress("log.1"),
               write("log", "b1\n"), run()},
     .out = "a1\na2\nb1\n", .needs_inodes = true, .no_gzip_out = "a1\nb1\n", .no_gzip_err = k_lost},
    // delaycompress, two rotations: the generation that holds the position was compressed since.
    {.name = "delaycompress_two_rotations",
     .steps = {write("log", "a1\n"), run(), append("a2\n"), move("log", "log.1"), write("log", "b1\n"),
               move("log.1", "log.2"), compress("log.2"), move("log", "log.1"), write("log", "c1\n"), run()},
     .out = "a1\na2\nb1\nc1\n", .needs_inodes = true, .no_gzip_out = "a1\nb1\nc1\n", .no_gzip_err = k_lost},
    // Without a check, only the gzip file's birth time says that a copy was made.
    {.name = "copytruncate_compressed_at_once",
     .steps = std::vector<Step>{write("log", "a1\n"), run(), append("a2\n")} + copytruncate("log.1") +
              std::vector<Step>{compress("log.1"), append("b1\n"), run()},
     .out = "a1\na2\nb1\n", .needs_birth_times = true, .windows_out = "a1\na2\n\nb1\n", .no_gzip_out = "a1\nb1\n",
     .no_gzip_err = k_lost},
    // The previous run moved on to the new log while it was empty, at position 0; the generation it
    // printed was compressed after it (its time kept): nothing rotated since, nothing lost.
    {.name = "printed_generation_compressed_after_a_run_at_0",
     .steps = {write("log", "a1\n"), run(), append("a2\n"), move("log", "log.1"), write("log", ""), run(),
               compress("log.1"), append("b1\n"), run()},
     .out = "a1\na2\nb1\n", .needs_inodes = true},
    // At position 0 the moved log, found again only as a gzip file, held nothing.
    {.name = "empty_moved_log_compressed",
     .steps = {write("log", ""), run(), move("log", "log.1"), compress("log.1"), write("log", "b1\n"), run()},
     .out = "b1\n", .needs_inodes = true, .no_gzip_err = k_lost},
    // At position 0 the moved log's line came while the previous run was at work (so before its
    // record's time) and it is found again only as a gzip file: no time tells it from a generation
    // printed before, so it is not printed, and said.
    {.name = "moved_log_written_during_a_run_at_0_compressed",
     .steps = {write("log", ""), run(), append("a1\n"), {Op::touch, "off"}, move("log", "log.1"), compress("log.1"),
               write("log", "b1\n"), run()},
     .out = "b1\n", .err = k_lost, .needs_inodes = true},
    // Bytes after the last member hold nothing of the log: the generation ends there, unannounced.
    {.name = "gzip_followed_by_zero_bytes", .steps = moved_and_replaced_by(gzip_stored("a1\na2\n") + std::string(512, '\0')),
     .out = "a1\na2\nb1\n", .needs_inodes = true, .needs_gzip = true},
    {.name = "gzip_followed_by_garbage", .steps = moved_and_replaced_by(gzip_stored("a1\na2\n") + "garbage\n"),
     .out = "a1\na2\nb1\n", .needs_inodes = true, .needs_gzip = true},
    // Cut inside its trailer: what it holds is printed, but its end is missing.
    {.name = "gzip_cut_short", .steps = moved_and_replaced_by(gzip_stored("a1\na2\n").substr(0, 10 + 5 + 6 + 4)),
     .out = "a1\na2\nb1\n", .err = not_printed("log.1.gz", "gzip data cut short at byte 25"), .needs_inodes = true,
     .needs_gzip = true},
    // Every format by its magic number, whatever the name says.
    {.name = "xz_generation", .steps = moved_and_replaced_by(k_xz_a1_a2, "log.1.xz"), .out = "a1\na2\nb1\n",
     .needs_inodes = true, .read_here = k_has_xz, .unread_out = "a1\nb1\n", .unread_err = not_read_here("log.1.xz", "xz")},
    {.name = "lzma_generation", .steps = moved_and_replaced_by(k_lzma_a1_a2, "log.1.lzma"), .out = "a1\na2\nb1\n",
     .needs_inodes = true, .read_here = k_has_xz, .unread_out = "a1\nb1\n",
     .unread_err = not_read_here("log.1.lzma", "lzma")},
    {.name = "zstd_generation", .steps = moved_and_replaced_by(k_zstd_a1_a2, "log.1.zst"), .out = "a1\na2\nb1\n",
     .needs_inodes = true, .read_here = k_has_zstd, .unread_out = "a1\nb1\n",
     .unread_err = not_read_here("log.1.zst", "zstd")},
    {.name = "bzip2_generation_named_gz", .steps = moved_and_replaced_by(k_bzip2_a1_a2), .out = "a1\na2\nb1\n",
     .needs_inodes = true, .read_here = k_has_bzip2, .unread_out = "a1\nb1\n",
     .unread_err = not_read_here("log.1.gz", "bzip2")},
    // Every level, every frame layout that the format's own tool reads with its default limits.
    {.name = "zstd_level_19", .steps = moved_and_replaced_by(k_zstd_19_a1_a2, "log.1.zst"), .out = "a1\na2\nb1\n",
     .needs_inodes = true, .read_here = k_has_zstd, .unread_out = "a1\nb1\n",
     .unread_err = not_read_here("log.1.zst", "zstd")},
    {.name = "zstd_long_27", .steps = moved_and_replaced_by(k_zstd_long_a1_a2, "log.1.zst"), .out = "a1\na2\nb1\n",
     .needs_inodes = true, .read_here = k_has_zstd, .unread_out = "a1\nb1\n",
     .unread_err = not_read_here("log.1.zst", "zstd")},
    {.name = "pzstd_skippable_frame_first", .steps = moved_and_replaced_by(k_pzstd_a1_a2, "log.1.zst"),
     .out = "a1\na2\nb1\n", .needs_inodes = true, .read_here = k_has_zstd, .unread_out = "a1\nb1\n",
     .unread_err = not_read_here("log.1.zst", "zstd")},
    {.name = "zstd_skippable_frame_between", .steps = moved_and_replaced_by(k_zstd_skippable_between_a1_a2, "log.1.zst"),
     .out = "a1\na2\nb1\n", .needs_inodes = true, .read_here = k_has_zstd, .unread_out = "a1\nb1\n",
     .unread_err = not_read_here("log.1.zst", "zstd")},
    {.name = "xz_level_9e", .steps = moved_and_replaced_by(k_xz_9e_a1_a2, "log.1.xz"), .out = "a1\na2\nb1\n",
     .needs_inodes = true, .read_here = k_has_xz, .unread_out = "a1\nb1\n", .unread_err = not_read_here("log.1.xz", "xz")},
    {.name = "lzma_level_9e", .steps = moved_and_replaced_by(k_lzma_9e_a1_a2, "log.1.lzma"), .out = "a1\na2\nb1\n",
     .needs_inodes = true, .read_here = k_has_xz, .unread_out = "a1\nb1\n",
     .unread_err = not_read_here("log.1.lzma", "lzma")},
    {.name = "bzip2_level_1", .steps = moved_and_replaced_by(k_bzip2_1_a1_a2, "log.1.bz2"), .out = "a1\na2\nb1\n",
     .needs_inodes = true, .read_here = k_has_bzip2, .unread_out = "a1\nb1\n",
     .unread_err = not_read_here("log.1.bz2", "bzip2")},
    // More memory than the format's own tool allows by default: refused, by name and reason.
    {.name = "zstd_window_of_2_gib_refused", .steps = moved_and_replaced_by(k_zstd_2gib_a1_a2, "log.1.zst"),
     .out = "a1\nb1\n", .err = not_printed("log.1.zst", "a zstd window of 2 GiB, more than the 128 MiB this run allows"),
     .needs_inodes = true, .read_here = k_has_zstd, .unread_err = not_read_here("log.1.zst", "zstd")},
    {.name = "lzma_dictionary_of_1_gib_refused", .steps = moved_and_replaced_by(k_lzma_1gib_a1_a2, "log.1.lzma"),
     .out = "a1\nb1\n",
     .err = not_printed("log.1.lzma", "lzma data that needs 1025 MiB, more than the 128 MiB this run allows"),
     .needs_inodes = true, .read_here = k_has_xz, .unread_err = not_read_here("log.1.lzma", "lzma")},
    // xz has begun to write log.1.xz: log.1 is read, once.
    {.name = "xz_compression_under_way",
     .steps = {write("log", "a1\n"), run(), append("a2\n"), move("log", "log.1"), write("log.1.xz", k_xz_a1_a2.substr(0, 30)),
               write("log", "b1\n"), run()},
     .out = "a1\na2\nb1\n", .needs_inodes = true},
    // A bzip2 file cut short inside its first block holds nothing that can be read: announced.
    {.name = "bzip2_generation_announced",
     .steps = {write("log", "a1\n"), run(), append("a2\n"), move("log", "log.1"), {Op::remove, "log.1"},
               write("log.1.bz2", "BZh91AY&SY"), write("log", "b1\n"), run()},
     .out = "a1\nb1\n", .err = not_printed("log.1.bz2", "bzip2 data cut short at byte 10"), .needs_inodes = true,
     .read_here = k_has_bzip2, .unread_err = not_read_here("log.1.bz2", "bzip2")},
    // The new log was given the old log's inode number, freed when the old log was compressed:
    // it is still a new log, and the old one is found as the gzip file.
    {.name = "inode_number_reused",
     .steps = {write("log", "a1\n"), run(), append("a2\n"), move("log", "log.1"), compress("log.1"),
               write("log", "b1\n"), {Op::forge_inode}, run()},
     .out = "a1\na2\nb1\n", .needs_inodes = true, .needs_birth_times = true, .no_gzip_out = "a1\nb1\n",
     .no_gzip_err = k_lost},
    // The next generation was compressed into the number freed by the compression of the log the
    // record names, while the previous run was still ending: made before that run ended, it holds
    // other bytes than the record's check describes, and is not the moved log. Without a check
    // nothing tells it from the moved log, and what lies between is not printed.
    {.name = "inode_number_reused_by_next_generation",
     .steps = {write("log", "a1\n"), run(), append("a2\n"), move("log", "log.1"), compress("log.1"),
               move("log.1.gz", "log.2.gz"), write("log", "b1\n"), move("log", "log.1"), compress("log.1"),
               {Op::forge_inode, "log.1.gz"}, {Op::touch, "off"}, write("log", "c1\n"), run()},
     .out = "a1\na2\nb1\nc1\n", .needs_inodes = true, .unchecked_out = "a1\nc1\n", .no_gzip_out = "a1\nc1\n",
     .no_gzip_err = k_lost},
    // The offset file is named like the log, and was written after the moved log last was.
    {.name = "offset_file_named_like_log",
     .steps = {write("log", "a1\n"), run(), move("log", "log.1"), write("log", "b1\n"), run()},
     .out = "a1\nb1\n", .offset = "log.offset", .needs_inodes = true},
    // Where the record keeps no check, the offset file is the first file made since that run.
    {.name = "offset_file_named_like_log_copied",
     .steps = std::vector<Step>{write("log", "a1\n"), run(), append("a2\n")} + copytruncate("log.1") +
              std::vector<Step>{append("b1\n"), run()},
     .out = "a1\na2\nb1\n", .offset = "log.offset", .windows_out = "a1\na2\n\nb1\n"},
    // Names like the log that no rotation makes: a file dated in the future, and another
    // program's state file written after the log. Neither is printed nor holds the log back.
    {.name = "future_dated_other_name_ignored",
     .steps = std::vector<Step>{write("log", "a1\n"), run(), append("a2\n")} + copytruncate("log.1") +
              std::vector<Step>{append("b1\n"), write("log.zzz", "x\n"), future("log.zzz"), run(), mark(),
                                append("b2\n"), run()},
     .out = "a1\na2\nb1\n|b2\n", .windows_out = "a1\na2\n\nb1\n|b2\n"},
    {.name = "state_file_of_another_program_ignored",
     .steps = {write("log", "a1\n"), run(), append("a2\n"), move("log", "log.1"), write("log", "b1\n"),
               write("log.offset", std::string("\x07\0\0\0\n", 5)), run(), mark(), append("b2\n"),
               write("log.offset", std::string("\x0b\0\0\0\n", 5)), run()},
     .out = "a1\na2\nb1\n|b2\n", .needs_inodes = true},
    // A link named like a rolled log, made since the previous run, to a file that is not the log's.
    {.name = "link_to_secret_never_printed",
     .steps = std::vector<Step>{write("log", "a1\n"), run(), append("a2\n")} + copytruncate("log.1") +
              std::vector<Step>{append("b1\n"), write("secret", "root only\n"), symlink("log.2", "secret"), run()},
     .out = "a1\na2\nb1\n", .windows_out = "a1\na2\n\nb1\n"},
    {.name = "moved_link_to_secret_never_printed",
     .steps = {write("log", "a1\n"), run(), append("a2\n"), move("log", "log.1"), write("log", "b1\n"),
               write("secret", "root only\n"), symlink("log.0", "secret"), run()},
     .out = "a1\na2\nb1\n", .needs_inodes = true},
    // Links that cannot be followed are links all the same.
    {.name = "unfollowable_links_end_no_run",
     .steps = {write("log", "a1\n"), run(), append("a2\n"), move("log", "log.1"), write("log", "b1\n"),
               symlink("log.long", std::string(300, 'x')), symlink("log.dangling", "missing"),
               symlink("log.loop", "log.loop"), symlink("other", std::string(300, 'x')), run()},
     .out = "a1\na2\nb1\n", .needs_inodes = true},
    // A rotation renamed log.1.gz on and log to log.1 while the run listed them: log.1 is the next
    // generation, not the original of log.1.gz, and both are printed.
    {.name = "gzip_beside_a_later_plain_file",
     .steps = {write("log", "a1\n"), run(), append("a2\n"), move("log", "log.1"), compress("log.1"),
               write("log", "b1\n"), move("log", "log.1"), write("log", "c1\n"), run()},
     .out = "a1\na2\nb1\nc1\n", .needs_inodes = true, .no_gzip_out = "a1\nb1\nc1\n", .no_gzip_err = k_lost},
    // gzip has begun to write log.1.gz: log.1 is read, once.
    {.name = "gzip_beside_its_original",
     .steps = {write("log", "a1\n"), run(), append("a2\n"), move("log", "log.1"), write("log", "b1\n"),
               compress_begun("log.1"), run()},
     .out = "a1\na2\nb1\n", .needs_inodes = true},
    // The log was moved while the previous run was still at work and the new log was rotated too
    // before this run: made before the previous run's record, it is still rotated after the holder.
    {.name = "generation_made_during_previous_run",
     .steps = {write("log", "a1\n"), run(), append("a2\n"), move("log", "log.1"), write("log", "b1\n"),
               {Op::touch, "off"}, move("log.1", "log.2"), move("log", "log.1"), write("log", "c1\n"), run()},
     .out = "a1\na2\nb1\nc1\n", .needs_inodes = true},
    // The offset file restored from a copy of itself, which gave it a new time: the check finds
    // the holder among files made before that time.
    {.name = "offset_file_restored_from_copy",
     .steps = std::vector<Step>{write("log", "a1\n"), run(), {Op::copy, "off", "off.saved"}, append("a2\n")} +
              copytruncate("log.1") + std::vector<Step>{append("b1\n"), move("log.1", "log.2")} + copytruncate("log.1") +
              std::vector<Step>{append("c1\n"), {Op::replace, "off.saved", "off"}, run()},
     .out = "a1\na2\nb1\nc1\n", .unchecked_out = "a1\n", .windows_out = "a1\n"},
    // A copytruncate under way: the copy is made but the log not yet emptied, and the log was
    // written last. The log prints the copy's bytes, once.
    {.name = "copy_not_yet_truncated_printed_once",
     .steps = std::vector<Step>{write("log", "a1\n"), run(), append("a2\n")} + copytruncate("log.1") +
              std::vector<Step>{append("b1\n"), move("log.1", "log.2"), {Op::copy, "log", "log.1"},
                                {Op::touch, "log"}, run()},
     .out = "a1\na2\nb1\n", .windows_out = "a1\na2\n\nb1\n"},
    // A generation last written after the run looked at the log, by a touch, but neither a copy of
    // the log as looked at nor rotated after it: printed in its order, with the log after it.
    {.name = "generation_touched_after_the_look_printed",
     .steps = std::vector<Step>{write("log", "a1\n"), run(), append("a2\n")} + copytruncate("log.1") +
              std::vector<Step>{append("b1\n"), move("log.1", "log.2")} + copytruncate("log.1") +
              std::vector<Step>{append("c1\n"), {Op::touch, "log.1"}, run(), mark(), append("c2\n"), run()},
     .out = "a1\na2\nb1\nc1\n|c2\n", .needs_inodes = true},
    {.name = "moved_offset_file_restored_from_copy",
     .steps = {write("log", "a1\n"), run(), {Op::copy, "off", "off.saved"}, append("a2\n"), move("log", "log.1"),
               write("log", "b1\n"), move("log.1", "log.2"), move("log", "log.1"), write("log", "c1\n"),
               {Op::replace, "off.saved", "off"}, run()},
     .out = "a1\na2\nb1\nc1\n", .needs_inodes = true},
    // olddir on another device: logrotate copies the moved log there, a new inode number. Only
    // the check tells that copy from a later generation.
    {.name = "moved_log_copied_to_olddir",
     .steps = {{Op::mkdir, "old"}, write("log", "a1\n"), run(), append("a2\n"), {Op::copy, "log", "old/log.1"},
               {Op::remove, "log"}, write("log", "b1\n"), run()},
     .out = "a1\na2\nb1\n", .args = {"-d", "old"}, .needs_inodes = true, .unchecked_out = "a1\na1\na2\nb1\n",
     .unchecked_err = k_lost},
    // Every new log begins with the same header: the middle generation, compressed, begins as the
    // log does, but the log does not hold it.
    {.name = "header_create_compress_two_rotations",
     .steps = {write("log", k_header + "a1\n"), run(), append("a2\n"), move("log", "log.1"), compress("log.1"),
               write("log", k_header + "b1\n"), move("log.1.gz", "log.2.gz"), move("log", "log.1"), compress("log.1"),
               write("log", k_header + "c1\n"), run()},
     .out = k_header + "a1\na2\n" + k_header + "b1\n" + k_header + "c1\n", .needs_inodes = true,
     .no_gzip_out = k_header + "a1\n" + k_header + "c1\n", .no_gzip_err = k_lost},
    {.name = "header_copytruncate_compress_two_rotations",
     .steps = std::vector<Step>{write("log", k_header + "a1\n"), run(), append("a2\n")} + copytruncate("log.1") +
              std::vector<Step>{compress("log.1"), append(k_header + "b1\n"), move("log.1.gz", "log.2.gz")} +
              copytruncate("log.1") + std::vector<Step>{compress("log.1"), append(k_header + "c1\n"), run()},
     .out = k_header + "a1\na2\n" + k_header + "b1\n" + k_header + "c1\n", .needs_birth_times = true,
     .windows_out = k_header + "a1\na2\n\n" + k_header + "b1\n\n" + k_header + "c1\n",
     .no_gzip_out = k_header + "a1\n" + k_header + "c1\n", .no_gzip_err = k_lost},
    // A new log that holds only its header when a run prints the generations before it: left to
    // the next run, which finds the last generation printed by its own check. Its header is no
    // check: every later log begins with it, and the generation deleted before the next run would
    // be lost unannounced. Where the record keeps no check, the generation made since ends before
    // the recorded position and so holds none of it: printed whole, and the loss said the same way.
    {.name = "header_only_log_left_to_the_next_run",
     .steps = {write("log", k_header + "a1\n"), run(), append("a2\n"), move("log", "log.1"), write("log", k_header),
               run(), mark(), append("b1\n"), {Op::remove, "log.1"}, move("log", "log.1"), compress("log.1"),
               write("log", k_header + "b2\n"), {Op::remove, "log.1.gz"}, move("log", "log.1"), compress("log.1"),
               write("log", k_header + "c1\n"), run()},
     .out = k_header + "a1\na2\n|" + k_header + "b2\n" + k_header + "c1\n", .err = k_lost, .needs_inodes = true,
     .no_gzip_out = k_header + "a1\na2\n|" + k_header + "c1\n"},
    // The previous run's time an hour ahead of the files made since (the clock stepped back), at
    // position 0: no time places the generations, so they are printed, and said.
    {.name = "clock_stepped_back_moved_at_0",
     .steps = {write("log", ""), run(), append("a1\na2\n"), move("log", "log.1"), compress("log.1"),
               write("log", "b1\n"), hour_ahead("off"), run()},
     .out = "a1\na2\nb1\n", .err = k_untold, .needs_inodes = true, .no_gzip_out = "b1\n",
     .no_gzip_err = k_lost + k_untold},
    {.name = "clock_stepped_back_copied_at_0",
     .steps = std::vector<Step>{write("log", ""), run(), append("a1\na2\n")} + copytruncate("log.1") +
              std::vector<Step>{append("b1\n"), hour_ahead("off"), run()},
     .out = "a1\na2\nb1\n", .err = k_untold, .windows_out = "a1\na2\n\nb1\n"},
    // The offset file on a file system with whole-second times: a log made, or a rotation run, in
    // the same second as the previous run is no log made after it.
    {.name = "whole_second_offset_time_log_made_in_that_second",
     .steps = {write("log", "a1\n"), run(), whole_second("off"), append("a2\n"), run()}, .out = "a1\na2\n"},
    {.name = "whole_second_offset_time_rotation_in_that_second",
     .steps = {write("log", "a1\n"), run(), append("a2\n"), move("log", "log.1"), write("log", "b1\n"), run(),
               whole_second("off"), append("b2\n"), run()},
     .out = "a1\na2\nb1\nb2\n", .needs_inodes = true, .needs_check = true},
    // olddir without -d: the log's directory holds no rolled log, and the warning says where to
    // look. A directory named like the log is no rolled log.
    {.name = "olddir_without_d_moved",
     .steps = {{Op::mkdir, "old"}, write("log", "a1\n"), run(), append("a2\n"), move("log", "old/log.1"),
               write("log", "b1\n"), run()},
     .out = "a1\nb1\n", .err = k_lost_elsewhere, .needs_inodes = true},
    {.name = "olddir_without_d_copytruncate",
     .steps = std::vector<Step>{{Op::mkdir, "log.old"}, write("log", "a1\n"), run(), append("a2\n")} +
              copytruncate("log.old/log.1") + std::vector<Step>{append("b\n"), run()},
     .out = "a1\nb\n", .err = k_lost_elsewhere},
};

void compress_begun(const Workspace& w, const std::string& name) {
  std::string gzip = gzip_stored(w.read(name));
  w.write(name + ".gz", gzip.substr(0, gzip.size() / 2));
}

void compress_file(const Workspace& w, const std::string& name) {
  w.write(name + ".gz", gzip_stored(w.read(name)));
  fs::last_write_time(w.path(name + ".gz"), fs::last_write_time(w.path(name)));
  fs::remove(w.path(name));
}

// Gives the offset file's record the inode number of `name` (the log, where none is given), as if
// that file had been given the number freed by the file the record names, and leaves its time as
// the previous run left it.
void forge_inode(const Workspace& w, const std::string& name) {
  fs::path offset = w.path("off");
  auto written = fs::last_write_time(offset);
  std::string bytes = w.read("off");
  std::uint64_t inode = w.inode(name.empty() ? "log" : name);
  bool big_endian = platform.name == "solaris";
  for (int i = 0; i < 8; ++i) bytes[big_endian ? 7 - i : i] = static_cast<char>(inode >> (8 * i));
  w.write("off", bytes);
  fs::last_write_time(offset, written);
}

class AllRolled : public testing::TestWithParam<Scenario> {};

TEST_P(AllRolled, EveryLineOnce) {
  const Scenario& c = GetParam();
  if (c.needs_inodes && !platform.has_inodes)
    GTEST_SKIP() << "no inode numbers in this build: a rotation is seen by the size alone";
  if (c.needs_gzip && !k_has_gzip) GTEST_SKIP() << "this build has no zlib: gzip data is never read";
  if (c.needs_check && platform.name != "linux")
    GTEST_SKIP() << "no check in this build's record: whole-second times cannot tell a copy made since";
  Workspace w;
  if (c.needs_birth_times && !w.keeps_birth_times())
    GTEST_SKIP() << "the system here does not keep when a file was made";
  std::string out, err;
  for (const Step& step : c.steps) {
    // Each step in a clock tick of its own, as rotations and runs are apart in time.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    switch (step.op) {
      case Op::run:
      case Op::plain_run: {
        std::vector<std::string> args = {"-l", "log", "-o", c.offset};
        if (step.op == Op::run) args.insert(args.begin(), "-a");
        args.insert(args.end(), c.args.begin(), c.args.end());
        Result r = w.run(args);
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(err, "") << "a run before the last";
        out += r.out;
        err = r.err;
        break;
      }
      case Op::write: w.write(step.a, step.b); break;
      case Op::append: w.append(step.a, step.b); break;
      case Op::move: fs::rename(w.path(step.a), w.path(step.b)); break;
      case Op::copy: fs::copy_file(w.path(step.a), w.path(step.b)); break;
      case Op::replace: w.write(step.b, w.read(step.a)); break;
      case Op::truncate: fs::resize_file(w.path(step.a), 0); break;
      case Op::remove: fs::remove(w.path(step.a)); break;
      case Op::mkdir: fs::create_directory(w.path(step.a)); break;
      case Op::symlink: {
        std::error_code ec;
        fs::create_symlink(step.b, w.path(step.a), ec);
        if (ec) GTEST_SKIP() << "symbolic links cannot be made here";
        break;
      }
      case Op::touch: fs::last_write_time(w.path(step.a), fs::file_time_type::clock::now()); break;
      case Op::compress_begun: compress_begun(w, step.a); break;
      case Op::compress: compress_file(w, step.a); break;
      case Op::forge_inode: forge_inode(w, step.a); break;
      case Op::mark: out += "|"; break;
      case Op::future: w.set_mtime(step.a, 4102444800); break;
      case Op::whole_second: {
        auto since_epoch = fs::last_write_time(w.path(step.a)).time_since_epoch();
        auto second = std::chrono::floor<std::chrono::seconds>(since_epoch);
        fs::last_write_time(w.path(step.a), fs::file_time_type(second));
        break;
      }
      case Op::hour_ahead:
        fs::last_write_time(w.path(step.a), fs::file_time_type::clock::now() + std::chrono::hours(1));
        break;
    }
  }
  bool unchecked = platform.name != "linux";
  std::string want_out = unchecked ? c.unchecked_out.value_or(c.out) : c.out;
  std::string want_err = unchecked ? c.unchecked_err.value_or(c.err) : c.err;
  if (!k_has_gzip) {
    want_out = c.no_gzip_out.value_or(want_out);
    want_err = c.no_gzip_err.value_or(want_err);
  }
  if (!c.read_here) {
    want_out = c.unread_out.value_or(want_out);
    want_err = c.unread_err.value_or(want_err);
  }
  if (on_windows()) want_out = c.windows_out.value_or(want_out);
  EXPECT_EQ(out, want_out);
  EXPECT_EQ(err, want_err);
  std::string log = w.read("log");
  auto size = static_cast<std::int64_t>(log.size());
  EXPECT_EQ(w.read(c.offset), record_bytes(w.inode("log"), size, size, expected_check(log))) << "offset record";
}

INSTANTIATE_TEST_SUITE_P(Rotations, AllRolled, testing::ValuesIn(k_scenarios), CaseName());

// More generations rotated after the holder than a run holds open: the last rotated are printed in
// order, and the loss of the others is announced.
TEST(AllRolledLimit, LastRotatedHeldTheRestAnnounced) {
  if (!platform.has_inodes) GTEST_SKIP() << "no inode numbers in this build: a rotation is seen by the size alone";
  constexpr int k_generations = 300, k_held = 256;
  Workspace w;
  w.write("log", "a1\n");
  ASSERT_EQ(w.run({"-a", "-l", "log", "-o", "off"}).status, 0);
  w.append("log", "a2\n");
  fs::rename(w.path("log"), w.path("log.0"));
  std::string want = "a2\n";
  for (int i = 1; i <= k_generations; ++i) {
    std::string name = "log." + std::to_string(1000 + i);
    w.write(name, name + "\n");
    w.set_mtime(name, 2000000000 + i);  // after the holder, in the order of their names
    if (i > k_generations - k_held) want += name + "\n";
  }
  w.write("log", "b1\n");
  w.set_mtime("log", 2000000000 + k_generations + 1);  // written after every generation
  Result r = w.run({"-a", "-l", "log", "-o", "off"});
  EXPECT_EQ(r.out, want + "b1\n");
  EXPECT_EQ(r.err, k_lost);
  EXPECT_EQ(r.status, 0);
}

// A recorded size taken from a status just before a copytruncate, of a log the previous run
// then read after the truncation: the check says the log still holds the recorded bytes, so it
// goes on from the position, with nothing taken for lost and nothing printed again.
TEST(AllRolledRecord, CheckOutweighsALargerRecordedSize) {
  if (platform.name != "linux") GTEST_SKIP() << "no check in this build's record: the size decides";
  Workspace w;
  w.write("log", "b1\nb2\n");
  w.write("off", record_bytes(w.inode("log"), 3, 5200, expected_check("b1\n")));
  Result r = w.run({"-a", "-l", "log", "-o", "off"});
  EXPECT_EQ(r.out, "b2\n");
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.status, 0);
}

}  // namespace
}  // namespace skerrow::test
