// A rotation between two runs: the unread rest of the rolled log, then the new log from its start.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <thread>

#include "build_platform.h"
#include "harness.h"

namespace skerrow::test {
namespace {

const std::string k_old = "old1\nold2\n";  // the rolled log, read up to 5 by the previous run
const std::string k_new = "new\n";
const std::string k_debug_sizes = per_platform(
    "Debug 390 - file_stat.st_ino size: 8\nDebug 391 - file_stat.st_size size: 8\nDebug 392 - fpos_t size: 16\n",
    "Debug 390 - file_stat.st_ino size: 8\nDebug 391 - file_stat.st_size size: 8\nDebug 392 - fpos_t size: 8\n",
    "Debug 391 - file_stat.st_size size: 8\nDebug 392 - fpos_t size: 8\n");
const std::string k_offset_file = per_platform("./offset.log", "./offset.log", ".\\offset.log");
const std::string k_debug_head =
    "Debug 259 - log_filename: log\nDebug 260 - offset_filename: " + k_offset_file +
    "\nDebug 261 - oldlog_dir: .\nDebug 262 - oldlog_pat: log\nDebug 263 - Read buffer size: 4096\n" + k_debug_sizes;
// The Windows build numbers the copied case's lines apart; its first shares 621 with "smaller".
const std::string k_copied_windows = "Debug 621 - smaller\nDebug 621 - Log file has copied/smaller!, Log dir is: .\n";
const std::string k_debug_tail = "Debug 695 - print out the current log stuff: log\n";
const std::string k_too_long(300, 'x');  // a link target whose status fails with ENAMETOOLONG

// The log was copied to a rolled file and truncated: same inode, smaller than recorded.
const Record k_truncated{"log", 5, 10};
// The log was moved to log.1 and a new one started: log.1 carries the recorded inode.
const Record k_moved{"log.1", 5, 10};
const Record k_new_record{"log", 4, 4};

const std::vector<Case> k_rotation_cases = {
    {.name = "copied_newest_entry", .args = {"-l", "log", "-b"},
     .files = {{"log", k_new}, {"log.1", k_old}, {"log.2", "older\n"}}, .offset_in = k_truncated,
     .out = "old2\n" + k_new,
     .err = k_debug_head + "Debug 621 - smaller\nDebug 457 - Log file has copied/smaller!, Log dir is: .\n"
            "Debug 494 - Old log file found: log.1\nDebug 506 - Copied file is here: ./log.1\n" + k_debug_tail,
     .offset_out = k_new_record, .mtimes = {{"log.1", 2000}, {"log.2", 1000}},
     .windows_out = "old2\n\n" + k_new,
     .windows_err = k_debug_head + k_copied_windows +
                    "Debug 658 - Old log file found: log.1\nDebug 670 - Copied file is here: ./log.1\n" + k_debug_tail},
    {.name = "copied_none_found", .args = {"-b", "-l", "log"}, .files = {{"log", k_new}, {"other", k_old}},
     .offset_in = k_truncated, .out = k_new,
     .err = k_debug_head + "Debug 621 - smaller\nDebug 457 - Log file has copied/smaller!, Log dir is: .\n"
            "Debug 494 - Old log file found: NoFileFound\n" + k_debug_tail,
     .offset_out = k_new_record,
     .windows_err = k_debug_head + k_copied_windows + "Debug 658 - Old log file found: NoFileFound\n" + k_debug_tail},
    {.name = "copied_entry_named_like_sentinel", .args = {"-l", "log", "-f", "NoFile"},
     .files = {{"log", k_new}, {"NoFileFound", k_old}}, .offset_in = k_truncated, .out = k_new,
     .offset_out = k_new_record},
    // With -c the rolled log's rest and the new log are one stream, printed up to its last "\n":
    // nothing is added, so a last line that the new log does not continue joins its first one,
    // as it does without -c. Windows ends the rolled log's rest with its newline anyway.
    {.name = "complete_lines_copied", .args = {"-c", "-l", "log"}, .files = {{"log", "new\nha"}, {"log.1", "old1\nold2"}},
     .offset_in = Record{"log", 5, 10}, .out = "old2new\n", .offset_out = Record{"log", 4, 6},
     .windows_out = "old2\nnew\n"},
    {.name = "complete_lines_copied_ended", .args = {"-c", "-l", "log"}, .files = {{"log", k_new}, {"log.1", k_old}},
     .offset_in = k_truncated, .out = "old2\n" + k_new, .offset_out = k_new_record, .windows_out = "old2\n\n" + k_new},
    {.name = "complete_lines_moved", .args = {"-c", "-l", "log"}, .files = {{"log", "new\nha"}, {"log.1", "old1\nold2"}},
     .offset_in = Record{"log.1", 5, 10}, .out = "old2new\n", .offset_out = Record{"log", 4, 6},
     .windows_out = "old2\nnew\n"},
    {.name = "complete_lines_copied_no_output", .args = {"-c", "-s", "-l", "log"},
     .files = {{"log", "new\nha"}, {"log.1", "old1\nold2"}}, .offset_in = Record{"log", 5, 10},
     .offset_out = Record{"log", 4, 6}},
    // A line that a copytruncate split: its first piece ends the copy, the emptied log goes on
    // with the rest, and the line comes out whole. The previous run had read "a1\nb1".
    {.name = "complete_lines_copytruncate_split", .args = {"-c", "-l", "log"},
     .files = {{"log", "ece\n"}, {"log.1", "a1\nb1-pi"}}, .offset_in = Record{"log", 3, 5}, .out = "b1-piece\n",
     .offset_out = Record{"log", 4, 4}, .windows_out = "b1-pi\nece\n"},
    {.name = "complete_lines_copytruncate_split_r1", .args = {"-c", "-l", "log", "-r", "1"},
     .files = {{"log", "ece\n"}, {"log.1", "a1\nb1-pi"}}, .offset_in = Record{"log", 3, 5}, .out = "b1-piece\n",
     .offset_out = Record{"log", 4, 4}, .windows_out = "b1-pi\nece\n"},
    {.name = "complete_lines_moved_split", .args = {"-c", "-l", "log"},
     .files = {{"log", "ece\nd"}, {"log.1", "a1\nb1-pi"}}, .offset_in = Record{"log.1", 3, 5}, .out = "b1-piece\n",
     .offset_out = Record{"log", 4, 5}, .needs_inodes = true},
    // The new log holds no "\n" yet: the stream ends in the rolled log, and the record points
    // just past its last "\n", by its inode number, its size and that position.
    {.name = "complete_lines_end_in_copy", .args = {"-c", "-l", "log"},
     .files = {{"log", "pi"}, {"log.1", "a1\nb1\nc1-"}}, .offset_in = Record{"log", 3, 5}, .out = "b1\n",
     .offset_out = Record{"log.1", 6, 9}, .needs_inodes = true},
    {.name = "complete_lines_end_in_moved", .args = {"-c", "-l", "log"},
     .files = {{"log", "pi"}, {"log.1", "a1\nb1\nc1-"}}, .offset_in = Record{"log.1", 3, 5}, .out = "b1\n",
     .offset_out = Record{"log.1", 6, 9}, .needs_inodes = true},
    {.name = "complete_lines_end_in_copy_no_output", .args = {"-c", "-s", "-l", "log"},
     .files = {{"log", "pi"}, {"log.1", "a1\nb1\nc1-"}}, .offset_in = Record{"log", 3, 5},
     .offset_out = Record{"log.1", 6, 9}, .needs_inodes = true},
    {.name = "complete_lines_end_in_copy_test_run", .args = {"-c", "-t", "-l", "log"},
     .files = {{"log", "pi"}, {"log.1", "a1\nb1\nc1-"}}, .offset_in = Record{"log", 3, 5}, .out = "b1\n",
     .needs_inodes = true},
    // Neither holds a "\n" after the position: nothing is printed, and the record waits in the copy.
    {.name = "complete_lines_end_in_copy_nothing_ended", .args = {"-c", "-l", "log"},
     .files = {{"log", "pi"}, {"log.1", "a1\nb1-"}}, .offset_in = Record{"log", 3, 5},
     .offset_out = Record{"log.1", 3, 6}, .needs_inodes = true},
    // The run after that: the record names the copy by its inode number, so the moved case finds
    // it, and its unfinished line goes on in the log.
    {.name = "complete_lines_after_end_in_copy", .args = {"-c", "-l", "log"},
     .files = {{"log", "piece\nd"}, {"log.1", "a1\nb1\nc1-"}}, .offset_in = Record{"log.1", 6, 9},
     .out = "c1-piece\n", .offset_out = Record{"log", 6, 7}, .needs_inodes = true},
    // On Windows one newline follows a rolled log's rest whenever a rolled log was opened.
    {.name = "copied_rest_beyond_its_end", .args = {"log"}, .files = {{"log", k_new}, {"log.1", k_old}},
     .offset_in = Record{"log", 50, 60}, .out = k_new, .offset_out = k_new_record, .windows_out = "\n" + k_new},
    {.name = "copied_shorter_than_position", .args = {"log"}, .files = {{"log", "new log\n"}, {"log.1", k_old}},
     .offset_in = Record{"log", 9, 4}, .out = "\n" "new log\n", .offset_out = Record{"log", 8, 8},
     .windows_out = "\n" "\n" "new log\n"},
    {.name = "copied_prefix_given", .args = {"-l", "log", "-f", "/elsewhere/app"},
     .files = {{"log", k_new}, {"app.0", k_old}, {"log.1", "not this\n"}}, .offset_in = k_truncated,
     .out = "old2\n" + k_new, .offset_out = k_new_record, .mtimes = {{"app.0", 1000}, {"log.1", 2000}},
     .windows_out = "old2\n\n" + k_new},
    {.name = "copied_directory_given", .args = {"-l", "log", "-d", "old/"},
     .files = {{"log", k_new}, {"old/log.1", k_old}}, .offset_in = k_truncated, .out = "old2\n" + k_new,
     .offset_out = k_new_record, .dirs = {"old"}, .windows_out = "old2\n\n" + k_new},
    // The log's size fell from 1000 to 200 bytes: the rolled copy's rest, then the new log whole.
    {.name = "copied_log_shrunk", .args = {"app.log"},
     .files = {{"app.log", std::string(200, 'n')}, {"app.log.1", std::string(1000, 'o') + "rest\n"}},
     .offset_in = Record{"app.log", 1000, 1000}, .out = "rest\n" + std::string(200, 'n'),
     .offset_out = Record{"app.log", 200, 200}, .offset_file = "offset.app.log",
     .windows_out = "rest\n\n" + std::string(200, 'n')},
    // The log itself, or a hard link to it, is never its own rolled log, whatever the prefix.
    {.name = "copied_never_the_current_log", .args = {"-l", "log", "-f", "lo"},
     .files = {{"log", k_new}, {"log.1", k_old}}, .offset_in = k_truncated, .out = "old2\n" + k_new,
     .offset_out = k_new_record, .mtimes = {{"log.1", 1000}}, .windows_out = "old2\n\n" + k_new},
    {.name = "copied_compressed_skipped", .args = {"log"},
     .files = {{"log", k_new}, {"log.1", k_old}, {"log.2.gz", "\x1f\x8b\x08 gzip"}, {"log.3.bz2", "BZh91AY"},
               {"log.4.xz", std::string("\xfd" "7zXZ\0 xz", 8)}, {"log.5.zst", "\x28\xb5\x2f\xfd zstd"}},
     .offset_in = k_truncated, .out = "old2\n" + k_new, .offset_out = k_new_record,
     .mtimes = {{"log.1", 1000}, {"log.2.gz", 2000}, {"log.3.bz2", 3000}, {"log.4.xz", 4000}, {"log.5.zst", 5000}},
     .windows_out = "old2\n\n" + k_new},
    {.name = "copied_directory_entry_skipped", .args = {"log"}, .files = {{"log", k_new}, {"log.1", k_old}},
     .offset_in = k_truncated, .out = "old2\n" + k_new, .offset_out = k_new_record,
     .mtimes = {{"log.1", 1000}}, .dirs = {"log.d"}, .windows_out = "old2\n\n" + k_new},
    {.name = "copied_modified_at_zero_never_chosen", .args = {"log"}, .files = {{"log", k_new}, {"log.1", k_old}},
     .offset_in = k_truncated, .out = k_new, .offset_out = k_new_record, .mtimes = {{"log.1", 0}}},
    // Entries that are gone, dangle or loop are passed over, and unrelated names are never looked at.
    {.name = "copied_broken_links_skipped", .args = {"log"}, .files = {{"log", k_new}, {"log.1", k_old}},
     .offset_in = k_truncated, .out = "old2\n" + k_new, .offset_out = k_new_record,
     .links = {{"log.dangling", "missing"}, {"log.loop", "log.loop"}, {"log.under", "log.1/x"},
               {"unrelated", k_too_long}}},
    // The offset file is named like the log and is the newest such file: it is not the copy.
    {.name = "copied_offset_file_named_like_log", .args = {"-l", "log", "-o", "log.offset"},
     .files = {{"log", k_new}, {"log.1", k_old}}, .offset_in = k_truncated, .out = "old2\n" + k_new,
     .offset_out = k_new_record, .mtimes = {{"log.1", 1000}}, .offset_file = "log.offset",
     .windows_out = "old2\n\n" + k_new},
    // A link named like a rolled log to a newer file that is not the log's is never printed.
    {.name = "copied_link_to_secret_never_printed", .args = {"log"},
     .files = {{"log", k_new}, {"log.1", k_old}, {"secret", "root only\n"}}, .offset_in = k_truncated,
     .out = "old2\n" + k_new, .offset_out = k_new_record, .mtimes = {{"log.1", 1000}, {"secret", 9000}},
     .links = {{"log.9", "secret"}}, .windows_out = "old2\n\n" + k_new},
    // A link is taken as the entry it is, whatever its target: one whose target name is too long
    // to follow ends no run.
    {.name = "copied_long_link_passed_over", .args = {"log"}, .files = {{"log", k_new}, {"log.1", k_old}},
     .offset_in = k_truncated, .out = "old2\n" + k_new, .offset_out = k_new_record, .links = {{"log.bad", k_too_long}},
     .windows_out = "old2\n\n" + k_new},
    {.name = "copied_directory_missing", .args = {"-l", "log", "-d", "none"}, .files = {{"log", k_new}},
     .offset_in = k_truncated, .err = "ERROR 488 - Couldn't open the directory: none\n", .status = 72,
     .windows_err = "ERROR 652 - Couldn't open the directory: none\n", .windows_status = 3},
    {.name = "copied_directory_is_a_file", .args = {"-l", "log", "-d", "log"}, .files = {{"log", k_new}},
     .offset_in = k_truncated, .err = "ERROR 488 - Couldn't open the directory: log\n", .status = 72,
     .windows_err = "ERROR 652 - Couldn't open the directory: log\n", .windows_status = 3},
    // Not even the Windows newline: with -s nothing at all reaches standard output.
    {.name = "copied_no_output", .args = {"-l", "log", "-s"}, .files = {{"log", k_new}, {"log.1", k_old}},
     .offset_in = k_truncated, .offset_out = k_new_record},
    {.name = "copied_test_run", .args = {"-l", "log", "-t"}, .files = {{"log", k_new}, {"log.1", k_old}},
     .offset_in = k_truncated, .out = "old2\n" + k_new, .windows_out = "old2\n\n" + k_new},

    {.name = "moved_found_by_inode", .args = {"-b", "-l", "log"},
     .files = {{"log", k_new}, {"log.1", k_old}, {"log.2", "older\n"}}, .offset_in = k_moved,
     .out = "old2\n" + k_new,
     .err = k_debug_head + "Debug 621 - smaller\nDebug 540 - Log file has moved!, Log dir is: .\n"
            "Debug 563 - Log file found!, Log is: log.1\nDebug 583 - Moved file is here: ./log.1\n" + k_debug_tail,
     .offset_out = k_new_record, .needs_inodes = true},
    // Without inode numbers a log replaced by a larger file is not seen as rotated at all.
    {.name = "moved_whatever_the_size", .args = {"log"}, .files = {{"log", "a longer new log\n"}, {"log.1", k_old}},
     .offset_in = Record{"log.1", 5, 10}, .out = "old2\na longer new log\n", .offset_out = Record{"log", 17, 17},
     .windows_out = "ger new log\n"},
    {.name = "moved_none_found", .args = {"-b", "-l", "log"}, .files = {{"log", k_new}},
     .offset_in = Record{nullptr, 5, 10}, .out = k_new,
     .err = k_debug_head + "Debug 621 - smaller\nDebug 540 - Log file has moved!, Log dir is: .\n" + k_debug_tail,
     .offset_out = k_new_record, .needs_inodes = true},
    // An empty offset file is no record of a previous run (a rotation that caught it, say).
    {.name = "moved_empty_offset_file", .args = {"log"}, .files = {{"log", k_new}, {"offset.log", ""}},
     .err = "ERROR 737 - File " + k_offset_file + " is not an offset file (empty); it was left alone.\n", .status = 65},
    {.name = "moved_rest_beyond_its_end", .args = {"log"}, .files = {{"log", k_new}, {"log.1", k_old}},
     .offset_in = Record{"log.1", 50, 60}, .out = k_new, .offset_out = k_new_record, .needs_inodes = true},
    {.name = "moved_directory_with_slash", .args = {"-l", "log", "-d", "./", "-b"},
     .files = {{"log", k_new}, {"log.1", k_old}}, .offset_in = k_moved, .out = "old2\n" + k_new,
     .err = "Debug 259 - log_filename: log\nDebug 260 - offset_filename: " + k_offset_file +
            "\nDebug 261 - oldlog_dir: ./\nDebug 262 - oldlog_pat: log\nDebug 263 - Read buffer size: 4096\n" +
            k_debug_sizes + "Debug 621 - smaller\nDebug 540 - Log file has moved!, Log dir is: ./\n"
            "Debug 563 - Log file found!, Log is: log.1\nDebug 583 - Moved file is here: .//log.1\n" + k_debug_tail,
     .offset_out = k_new_record, .needs_inodes = true},
    {.name = "moved_broken_links_skipped", .args = {"log"}, .files = {{"log", k_new}, {"log.1", k_old}},
     .offset_in = k_moved, .out = "old2\n" + k_new, .offset_out = k_new_record,
     .links = {{"dangling", "missing"}, {"loop", "loop"}}, .needs_inodes = true},
    {.name = "moved_long_link_passed_over", .args = {"log"}, .files = {{"log", k_new}, {"log.1", k_old}},
     .offset_in = k_moved, .out = "old2\n" + k_new, .offset_out = k_new_record, .links = {{"bad", k_too_long}},
     .needs_inodes = true},
    {.name = "moved_directory_missing", .args = {"-l", "log", "-d", "none"}, .files = {{"log", k_new}},
     .offset_in = Record{nullptr, 5, 10}, .err = "ERROR 570 - Couldn't open the directory: none", .status = 72,
     .needs_inodes = true},
    {.name = "moved_directory_is_a_file", .args = {"-l", "log", "-d", "log/"}, .files = {{"log", k_new}},
     .offset_in = Record{nullptr, 5, 10}, .err = "ERROR 570 - Couldn't open the directory: log/", .status = 72,
     .needs_inodes = true},
    {.name = "moved_cannot_be_opened", .args = {"log"}, .files = {{"log", k_new}}, .offset_in = Record{"sock", 5, 10},
     .err = "ERROR 589 - File ./sock cannot be read.\n", .status = 72, .sockets = {"sock"}, .needs_inodes = true},
    {.name = "moved_no_output", .args = {"-s", "-l", "log"}, .files = {{"log", k_new}, {"log.1", k_old}},
     .offset_in = k_moved, .offset_out = k_new_record, .needs_inodes = true},
    {.name = "moved_test_run", .args = {"-t", "-l", "log"}, .files = {{"log", k_new}, {"log.1", k_old}},
     .offset_in = k_moved, .out = "old2\n" + k_new, .needs_inodes = true},
};

class Rotation : public testing::TestWithParam<Case> {};
TEST_P(Rotation, Case) { run_case(GetParam()); }
INSTANTIATE_TEST_SUITE_P(Rotation, Rotation, testing::ValuesIn(k_rotation_cases), CaseName());

// The entries in the order the system lists them, which is the order the program sees.
std::vector<std::string> listing_order(const Workspace& w) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(w.dir()))
    names.push_back(entry.path().filename().string());
  return names;
}

TEST(RotationOrder, CopiedTieGoesToFirstListed) {
  Workspace w;
  w.write("log", k_new);
  for (const char* name : {"log.a", "log.b", "log.c"}) {
    w.write(name, std::string("rest of ") + name + "\n");
    w.set_mtime(name, 5000);
  }
  w.write("offset.log", w.record(Record{"log", 8, 100}));
  std::string first;
  for (const std::string& name : listing_order(w))
    if (first.empty() && name.rfind("log.", 0) == 0) first = name;
  Result r = w.run({"log"});
  EXPECT_EQ(r.out, first + "\n" + (on_windows() ? "\n" : "") + k_new);
  EXPECT_EQ(r.status, 0);
}

TEST(RotationOrder, MovedHardLinksLastListedWins) {
  if (!platform.has_inodes) GTEST_SKIP() << "no inode numbers in this build: the moved case does not exist";
  Workspace w;
  w.write("log", k_new);
  w.write("log.1", k_old);
  std::filesystem::create_hard_link(w.path("log.1"), w.path("log.1.again"));
  w.write("offset.log", w.record(k_moved));
  std::string found, last;
  for (const std::string& name : listing_order(w)) {
    if (name == "log.1" || name == "log.1.again") {
      found += "Debug 563 - Log file found!, Log is: " + name + "\n";
      last = name;
    }
  }
  Result r = w.run({"-b", "-l", "log"});
  EXPECT_EQ(r.out, "old2\n" + k_new);
  EXPECT_EQ(r.err, k_debug_head + "Debug 621 - smaller\nDebug 540 - Log file has moved!, Log dir is: .\n" +
                       found + "Debug 583 - Moved file is here: ./" + last + "\n" + k_debug_tail);
}

// Standard output appended to a file named like the log, as `>> log.out` appends, and written
// after the copy: it is never read as a rolled log, with or without -a.
TEST(RotationOrder, NeverItsOwnOutput) {
  if (on_windows()) GTEST_SKIP() << "no inode numbers in this build: standard output's file is not known";
  for (bool all : {false, true}) {
    SCOPED_TRACE(all ? "-a" : "without -a");
    Workspace w;
    std::vector<std::string> args = {"-l", "log"};
    if (all) args.insert(args.begin(), "-a");
    w.write("log", "a1\n");
    ASSERT_EQ(w.run(args).status, 0);
    w.append("log", "a2\n");
    w.write("log.1", w.read("log"));
    w.write("log", "b\n");
    // Newer than the copy in whole seconds, which is all a run without -a compares.
    std::this_thread::sleep_for(std::chrono::milliseconds(1100));
    w.write("log.out", "earlier\n");
    Result r = w.run(args, {.stdout_kind = Stdout::path, .stdout_path = w.path("log.out").string(),
                            .append_stdout = true});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(w.read("log.out"), "earlier\na2\n" + std::string(on_windows() ? "\n" : "") + "b\n");
  }
}

// A file on another file system that happens to carry the saved inode number is not the log.
TEST(RotationOrder, MovedOnlyOnTheLogsDevice) {
  if (!platform.has_inodes) GTEST_SKIP() << "no inode numbers in this build: the moved case does not exist";
  Workspace w;
  std::string other = "/dev/shm/skerrow-" + std::to_string(getpid());
  std::filesystem::create_directory(other);
  std::ofstream(other + "/log.1") << k_old;
  struct stat log_dir, other_file;
  stat(w.dir().string().c_str(), &log_dir);
  stat((other + "/log.1").c_str(), &other_file);
  w.write("log", k_new);
  w.write("offset.log", record_bytes(other_file.st_ino, 5, 10));
  Result r = w.run({"-l", "log", "-d", other});
  std::filesystem::remove_all(other);
  if (log_dir.st_dev == other_file.st_dev) GTEST_SKIP() << "/dev/shm is on the test directory's device";
  EXPECT_EQ(r.out, k_new);
  EXPECT_EQ(r.status, 0);
}

// -c across runs without -a: what each run prints and the record it leaves, while a writer's
// lines are split by copytruncate or by a move, and the next run comes before a line's end.
using test::PrintTo;  // shows a stream by its name
enum class Rotate { none, copytruncate, move };

struct Turn {
  std::string before;  // appended to the log before the rotation
  Rotate rotate;
  std::string after;   // appended to the log after it
  std::string out;
  Record record;
};

struct Stream {
  const char* name;
  std::vector<Turn> turns;
};

const std::string k_first = "a1, longer than what follows\n";  // 29 bytes: a copy leaves the log smaller

const std::vector<Stream> k_streams = {
    {"copytruncate_splits_twice",
     {{k_first, Rotate::none, "", k_first, {"log", 29, 29}},
      {"b1-", Rotate::copytruncate, "piece\n", "b1-piece\n", {"log", 6, 6}},
      {"c1-", Rotate::copytruncate, "x\n", "c1-x\n", {"log", 2, 2}}}},
    // The log holds no "\n" after the copy: the record waits in the copy, found by its inode
    // number, until the log ends the line; then a copy of the log splits the next one.
    {"copytruncate_then_waits",
     {{k_first, Rotate::none, "", k_first, {"log", 29, 29}},
      {"b1\nc1-", Rotate::copytruncate, "pi", "b1\n", {"log.1", 32, 35}},
      {"", Rotate::none, "", "", {"log.1", 32, 35}},
      {"", Rotate::none, "ece\nd", "c1-piece\n", {"log", 6, 7}},
      {"1-", Rotate::copytruncate, "x\n", "d1-x\n", {"log", 2, 2}}}},
    {"move_then_waits",
     {{"a1\n", Rotate::none, "", "a1\n", {"log", 3, 3}},
      {"b1\nc1-", Rotate::move, "pi", "b1\n", {"log.1", 6, 9}},
      {"", Rotate::none, "ece\n", "c1-piece\n", {"log", 6, 6}}}},
};

class CompleteLines : public testing::TestWithParam<Stream> {};

// Also with -s, which prints nothing and leaves the same records.
TEST_P(CompleteLines, OneStreamAcrossRuns) {
  if (!platform.has_inodes) GTEST_SKIP() << "no inode numbers: a record in a rolled log is not found again, and "
                                            "a rolled log's rest ends with a newline (rows above)";
  for (bool quiet : {false, true}) {
    SCOPED_TRACE(quiet ? "-c -s" : "-c");
    Workspace w;
    w.write("log", "");
    int turn = 0;
    for (const Turn& t : GetParam().turns) {
      SCOPED_TRACE("run " + std::to_string(++turn));
      w.append("log", t.before);
      if (t.rotate != Rotate::none && w.exists("log.1")) {
        std::filesystem::rename(w.path("log.1"), w.path("log.2"));
        w.set_mtime("log.2", 1000);  // older than the copy made now, in whole seconds too
      }
      if (t.rotate == Rotate::copytruncate) {
        std::filesystem::copy_file(w.path("log"), w.path("log.1"));
        std::filesystem::resize_file(w.path("log"), 0);
      } else if (t.rotate == Rotate::move) {
        std::filesystem::rename(w.path("log"), w.path("log.1"));
        w.write("log", "");
      }
      w.append("log", t.after);
      Result r = w.run(quiet ? std::vector<std::string>{"-c", "-s", "-l", "log"}
                           : std::vector<std::string>{"-c", "-l", "log"});
      EXPECT_EQ(r.out, quiet ? "" : t.out);
      EXPECT_EQ(r.err, "");
      EXPECT_EQ(r.status, 0);
      EXPECT_EQ(w.read("offset.log"), w.record(t.record));
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Rotation, CompleteLines, testing::ValuesIn(k_streams), CaseName());

// A regular file that even root cannot open for reading: a write-only attribute in sysfs.
TEST(RotationOrder, CopiedCannotBeOpened) {
  if (on_windows()) GTEST_SKIP() << "no sysfs on Windows; a file held without sharing serves there";
  const std::string dir = "/sys/bus/pci", name = "rescan";
  int fd = open((dir + "/" + name).c_str(), O_RDONLY);
  if (fd != -1) close(fd);
  if (fd != -1 || access((dir + "/" + name).c_str(), F_OK) != 0)
    GTEST_SKIP() << "no regular file here that cannot be opened for reading";
  Workspace w;
  w.write("log", k_new);
  w.write("offset.log", w.record(k_truncated));
  Result r = w.run({"-l", "log", "-d", dir, "-f", "resca"});
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "ERROR 512 - File " + dir + "/" + name + " cannot be read.\n");
  EXPECT_EQ(r.status, 72);
}

// On Windows another program can hold a rolled log open without sharing it: its status can be
// taken, but it cannot be opened. ERROR 676 names the '/'-joined path; the status is 2.
TEST(RotationOrder, CopiedHeldWithoutSharing) {
  if (!on_windows()) GTEST_SKIP() << "POSIX has no share modes: an open cannot be refused this way";
  Workspace w;
  w.write("log", k_new);
  w.write("log.1", k_old);
  w.write("offset.log", w.record(k_truncated));
  Result r = w.run({"-b", "-l", "log"}, {.held_without_sharing = "log.1"});
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, k_debug_head + k_copied_windows +
                       "Debug 658 - Old log file found: log.1\nDebug 670 - Copied file is here: ./log.1\n"
                       "ERROR 676 - File ./log.1 cannot be read.\n");
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(w.read("offset.log"), w.record(k_truncated));
}

}  // namespace
}  // namespace skerrow::test
