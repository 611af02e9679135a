// The command line: both forms, every limit and message, the default names, synopsis and help.
#include "harness.h"

namespace skerrow::test {
namespace {

using test::PrintTo;  // shows the rows below by their names

// Starts with an empty line and ends with a single newline, so the platform variants below only
// have to add or leave out one more. Strings in this file are initialised from top to bottom, and
// k_synopsis, then k_cli_cases, copy from this one at start-up; moved below them, it would be read
// before it is constructed.
const std::string k_synopsis_lines =
    "\n  Usage: skerrow [log_file] <offset_file>"
    "\n     or: skerrow [-l log_file] <-o offset_file> <-d rolled_log_directory>"
    "\n       : <-f rolled_log_filename> <-r> <-s> <-t> <-b> <-c> <-a>"
    "\n     or: skerrow -h\n";
// The Windows synopsis has no final empty line.
const std::string k_synopsis =
    per_platform(k_synopsis_lines + "\n", k_synopsis_lines + "\n", k_synopsis_lines);

// One character over the longest name the command line takes. The table gives it to each place
// that accepts a name, and each place has its own message number: 191 for a lone log name, 202 and
// 209 for the log and offset names of the two-name form, 150, 164, 118 and 132 for -l, -o, -d and
// -f. With both positional names too long, 202 is expected, so the log's name is checked first.
const std::string k_long(2041, 'n');
// The limit itself. This name passes the length check, so its run gets as far as the log and ends
// with ERROR 390 and status 72, not 65. If the limit changes, both constants must move together or
// one side of the boundary is no longer tested. The parentheses matter too: in braces the count
// would be taken as a character.
const std::string k_longest(2040, 'n');

// The part of the help that is the same on all platforms. It stops in mid-sentence, after "log
// and,", and k_help_build goes on from there. The full text is put together in the order head,
// build, then the debug lines for -b -h or the long options for --help, then the tail. Spelling
// and spacing are part of the expected output, so a change here has to go with the same change in
// the program.
const std::string k_help_head =
    "\nskerrow\n"
    "\nUsage: skerrow [log_file] <offset_file>"
    "\n   or: skerrow [-l log_file] <-o offset_file> <-d rolled_log_directory>"
    "\n     : <-f rolled_log_filename> <-r> <-s> <-t> <-b> <-c> <-a>"
    "\n   or: skerrow -h"
    "\n"
    "\n Required Parameters:"
    "\n      [log_file]           :the log file to open and tail output."
    "\n or   [-l log_file]"
    "\n"
    "\n Optional parameters:"
    "\n   -o offset_file          : filename to use for the Offset file."
    "\n      Default: offset.[log_file], in the same directory as [log_file])"
    "\n   -f rolled_log_filename  : base Filename for rolled logs"
    "\n      Default: [log_file]"
    "\n   -d rolled_log_directory : Directory to look for rolled logs."
    "\n      Default: the directory [log_file] is located"
    "\n   -r read buffer size     : size of the log file reads and output writes."
    "\n      Default: 4096"
    "\n   -s                      : suppress output, update offset file only"
    "\n   -t                      : test, no update to offset file, output only"
    "\n   -b                      : deBug output"
    "\n   -c                      : complete lines only, a last line waits for its end"
    "\n   -a                      : all rolled logs since the last run, compressed ones too"
    "\n   -h                      : this help"
    "\n"
    "\nskerrow will read in a file and output to stdout, unless the -s option"
    "\n is specified. allowing a quick first time output of the <offset_file>."
    "\n"
    "\nAfter outputing the file, skerrow will create a file called"
    "\n<offset_file> that will contain the decimal offset and inode of the file"
    "\nin ASCII format unless the -t option is specified.  The -t option allows"
    "\nfor test runs without changing the where skerrow reads the log from each"
    "\ntime skerrow is called by not updating/creating the offset file."
    "\n"
    "\nNext time skerrow is run on [log_file] the <offset_file> is read and"
    "\noutput begins at the saved offset. The -b option outputs debug messages"
    "\nto stderr. The -r option specifies the log file read buffer, in bytes,"
    "\nvariation may improve performance."
    "\nRotated log files will be automatically accounted for by looking at the"
    "\nlog and,";
// The rotation paragraph and the build line: the inode wording on POSIX, the size wording on
// Windows.
const std::string k_help_posix =
    " if the inode has changed, looking for the old log with the"
    "\noriginal inode number in the <rolled_log_directory>. If the inode hasn't"
    "\nhasn't changed, and log is now smaller, looking for the old log, the most"
    "\nrecent file starting with same filename as [log_file]."
    "\n"
    "\nVersion: 3.21"
    "\nComplied for *nix";
// Opens with a space, not a newline, because it finishes the sentence that k_help_head leaves
// open. The version number stands here, in k_help_posix and in the long_version case, so the three
// change together.
const std::string k_help_windows =
    " if the log is now smaller, looking for the rolled log in the"
    "\n<rolled_log_directory>, the most recent file starting with same filename"
    "\nas [log_file]."
    "\n"
    "\nVersion: 3.21"
    "\nComplied for DOS";
// The POSIX text is passed twice because per_platform takes one value for each of three platforms
// and the first two share this wording. The line about file pointers is common to all three and
// brings its own leading newline, since neither wording ends with one.
const std::string k_help_build = per_platform(k_help_posix, k_help_posix, k_help_windows) +
                                 "\nComplied with 64bit file pointers, large file aware.";
// Expected only when -b comes before -h: debug_then_help has these lines and help_then_debug does
// not, so the help shows the options read up to that point. The size of fpos_t depends on the
// platform's C library, 16 bytes on the first platform and 8 on the other two. The first plus sign
// compiles because per_platform yields a std::string; two bare literals could not be added.
const std::string k_help_debug =
    "\nSize of test_stat.st_size = 8 bytes" +
    per_platform("\nSize of fpos_t = 16 bytes", "\nSize of fpos_t = 8 bytes", "\nSize of fpos_t = 8 bytes") +
    "\nCompiled with DEBUG on";
const std::string k_credits =
    "\n"
    "\nCopyright (c) 2026 The skerrow developers."
    "\nskerrow is free software, released under the MIT License (see LICENSE)."
    "\nIt comes with NO WARRANTY, to the extent permitted by law.\n";
// Only the POSIX help ends with an empty line.
const std::string k_help_tail = per_platform(k_credits + "\n", k_credits + "\n", k_credits);

// The help of --help alone: that of -h, then the long options.
const std::string k_long_options =
    "\n"
    "\n Long options, first on the command line:"
    "\n   --help, --version       : alone: this help, or the version line; status 0"
    "\n   --status <arguments of a run>"
    "\n                           : what the record holds and what that run would"
    "\n      print now, in lines of \"key: value\"; prints no byte of the log and"
    "\n      changes nothing";

// Makes command lines of a given length to test the limit on the number of arguments: 13 are read
// one by one, 14 give the synopsis. After --status the count starts afresh, so 14 words in all
// still pass and 15 do not. Callers that need another word in the list change the returned copy
// inside a lambda called on the spot, as a row can hold only expressions.
std::vector<std::string> repeat(const std::string& word, int n) { return std::vector<std::string>(n, word); }

// The positional form with an option letter for the offset file's name, beside a log that is there.
Case misplaced_option(const char* name, const char* letter) {
  // The log is there on purpose: with a missing one, status 64 could not be told from a check made
  // after the log was opened, which would end in ERROR 390 and status 72 only then. The letter
  // goes in twice, as the second argument and as offset_file, the name under which no file may
  // appear.
  return {.name = name, .args = {"log", letter}, .files = {{"log", "one\n"}}, .err = k_synopsis, .status = 64,
          .offset_file = letter};
}

// Cases whose run never reaches the log: nothing is created, only messages and statuses.
const std::vector<Case> k_cli_cases = {
    // The synopsis goes to standard error, so that it never joins the log's bytes.
    {.name = "no_arguments", .args = {}, .err = k_synopsis, .status = 64},
    {.name = "fourteen_arguments", .args = repeat("-s", 14), .err = k_synopsis, .status = 64},
    {.name = "fourteen_arguments_help_first", .args = [] { auto a = repeat("-s", 14); a[0] = "-h"; return a; }(),
     .err = k_synopsis, .status = 64},
    {.name = "thirteen_arguments_accepted", .args = [] { auto a = repeat("-s", 12); a.push_back("-x"); return a; }(),
     .err = "ERROR 181 - Input parameter error, -x.\n", .status = 65},
    {.name = "three_positional_names", .args = {"a", "b", "c"}, .err = k_synopsis, .status = 65},
    {.name = "positional_log_missing", .args = {"-x"}, .err = "ERROR 390 - File -x cannot be read.\n", .status = 72},
    // An option letter alone where the offset file's name goes is a misplaced option: the
    // synopsis, before the log is looked at, and no file of that name (the tail's cases give such
    // names otherwise spelt).
    misplaced_option("offset_named_h", "-h"),
    misplaced_option("offset_named_l", "-l"),
    misplaced_option("offset_named_o", "-o"),
    misplaced_option("offset_named_d", "-d"),
    misplaced_option("offset_named_f", "-f"),
    misplaced_option("offset_named_r", "-r"),
    misplaced_option("offset_named_s", "-s"),
    misplaced_option("offset_named_t", "-t"),
    misplaced_option("offset_named_b", "-b"),
    misplaced_option("offset_named_c", "-c"),
    misplaced_option("offset_named_a", "-a"),
    {.name = "offset_named_like_option_missing_log", .args = {"missing", "-a"}, .err = k_synopsis, .status = 64,
     .offset_file = "-a"},
    {.name = "offset_named_like_option_after_dash_name", .args = {"-x", "-a"}, .err = k_synopsis, .status = 64,
     .offset_file = "-a"},
    {.name = "value_option_last", .args = {"-l"}, .err = "ERROR 181 - Input parameter error, -l.\n", .status = 65},
    {.name = "unknown_option", .args = {"-l", "log", "-x"}, .err = "ERROR 181 - Input parameter error, -x.\n", .status = 65},
    {.name = "plain_name_after_option", .args = {"-l", "log", "extra"},
     .err = "ERROR 181 - Input parameter error, extra.\n", .status = 65},
    {.name = "option_with_text_attached", .args = {"-l", "log", "-lx"},
     .err = "ERROR 181 - Input parameter error, -lx.\n", .status = 65},
    {.name = "name_after_switch", .args = {"-s", "mylog"}, .err = "ERROR 181 - Input parameter error, mylog.\n", .status = 65},
    {.name = "double_dash", .args = {"-s", "--"}, .err = "ERROR 181 - Input parameter error, --.\n", .status = 65},
    {.name = "upper_case_option", .args = {"-s", "-L"}, .err = "ERROR 181 - Input parameter error, -L.\n", .status = 65},
    {.name = "high_byte_option", .args = {"-s", "-\xe9"}, .err = "ERROR 181 - Input parameter error, -\xe9.\n", .status = 65},
    {.name = "long_unrecognised_argument", .args = {"-s", std::string(5000, 'z')},
     .err = "ERROR 181 - Input parameter error, " + std::string(5000, 'z') + ".\n", .status = 65},
    // -c takes no value and, first, selects the option form like the others.
    {.name = "complete_lines_first", .args = {"-c", "-l", "log"}, .err = "ERROR 390 - File log cannot be read.\n", .status = 72},
    {.name = "name_after_complete_lines", .args = {"-c", "mylog"}, .err = "ERROR 181 - Input parameter error, mylog.\n", .status = 65},
    {.name = "value_spelling_an_option", .args = {"-l", "-s"}, .err = "ERROR 390 - File -s cannot be read.\n", .status = 72},
    {.name = "debug_alone", .args = {"-b"}, .err = "Debug 200 - No log_filename provided.\n" + k_synopsis, .status = 65},
    {.name = "empty_log_name", .args = {"-l", ""}, .err = k_synopsis, .status = 65},
    {.name = "empty_positional_name", .args = {""}, .err = k_synopsis, .status = 65},
    // A unit's command whose configuration misspelt the log's variable.
    {.name = "empty_log_name_from_a_unit", .args = {"-a", "-l", "", "-o", "off"}, .err = k_synopsis, .status = 65},
    {.name = "buffer_zero", .args = {"-l", "log", "-r", "0"}, .err = "ERROR 170 - Read Buffer 0 is too small or too large.\n", .status = 65},
    {.name = "buffer_negative", .args = {"-l", "log", "-r", "-5"}, .err = "ERROR 170 - Read Buffer -5 is too small or too large.\n", .status = 65},
    {.name = "buffer_too_large", .args = {"-l", "log", "-r", "1048577"},
     .err = "ERROR 170 - Read Buffer 1048577 is too small or too large.\n", .status = 65},
    {.name = "buffer_not_a_number", .args = {"-l", "log", "-r", "abc"}, .err = "ERROR 170 - Read Buffer abc is too small or too large.\n", .status = 65},
    {.name = "buffer_hex", .args = {"-l", "log", "-r", "0x400"}, .err = "ERROR 170 - Read Buffer 0x400 is too small or too large.\n", .status = 65},
    {.name = "buffer_wrapping_32_bits", .args = {"-l", "log", "-r", "4294971392"},
     .err = "ERROR 170 - Read Buffer 4294971392 is too small or too large.\n", .status = 65},
    {.name = "buffer_of_many_digits", .args = {"-l", "log", "-r", std::string(40, '9')},
     .err = "ERROR 170 - Read Buffer " + std::string(40, '9') + " is too small or too large.\n", .status = 65},
    {.name = "buffer_last_one_wins", .args = {"-l", "log", "-r", "100", "-r", "0"},
     .err = "ERROR 170 - Read Buffer 0 is too small or too large.\n", .status = 65},
    {.name = "error_before_help", .args = {"-l", "mylog", "-r", "0", "-h"},
     .err = "ERROR 170 - Read Buffer 0 is too small or too large.\n", .status = 65},
    {.name = "positional_name_too_long", .args = {k_long}, .err = "ERROR 191 - Log filename " + k_long + " is too long.\n", .status = 65},
    {.name = "positional_names_too_long", .args = {k_long, k_long}, .err = "ERROR 202 - Log filename " + k_long + " is too long.\n", .status = 65},
    {.name = "positional_offset_too_long", .args = {"log", k_long},
     .err = "ERROR 209 - Offset filename " + k_long + " is too long.\n", .status = 65},
    {.name = "log_option_too_long", .args = {"-l", k_long}, .err = "ERROR 150 - Log filename " + k_long + " is too long.\n", .status = 65},
    {.name = "offset_option_too_long", .args = {"-o", k_long}, .err = "ERROR 164 - Offset filename " + k_long + " is too long.\n", .status = 65},
    {.name = "dir_option_too_long", .args = {"-d", k_long}, .err = "ERROR 118 - Log directory name " + k_long + " is too long.\n", .status = 65},
    {.name = "prefix_option_too_long", .args = {"-f", k_long}, .err = "ERROR 132 - Log pattern name " + k_long + " is too long.\n", .status = 65},
    {.name = "longest_name_accepted", .args = {"-l", k_longest}, .err = "ERROR 390 - File " + k_longest + " cannot be read.\n", .status = 72},
    {.name = "help", .args = {"-h"}, .out = k_help_head + k_help_build + k_help_tail, .status = 64},
    // The long spellings that users try first, alone, answered as GNU programs do; anywhere else
    // they are read as today.
    {.name = "long_help", .args = {"--help"}, .out = k_help_head + k_help_build + k_long_options + k_help_tail},
    {.name = "long_version", .args = {"--version"}, .out = "skerrow 3.21\n"},
    {.name = "long_version_with_log", .args = {"--version", "log"}, .err = "ERROR 390 - File --version cannot be read.\n",
     .status = 72},
    {.name = "long_version_after_option", .args = {"-b", "--version"},
     .err = "ERROR 181 - Input parameter error, --version.\n", .status = 65},
    {.name = "long_help_among_fourteen", .args = [] { auto a = repeat("-s", 14); a[0] = "--help"; return a; }(),
     .err = k_synopsis, .status = 64},
    {.name = "long_help_misspelt", .args = {"--hel"}, .err = "ERROR 390 - File --hel cannot be read.\n", .status = 72},
    {.name = "long_help_with_log", .args = {"--help", "log"}, .err = "ERROR 390 - File --help cannot be read.\n", .status = 72},
    {.name = "long_help_after_option", .args = {"-s", "--help"}, .err = "ERROR 181 - Input parameter error, --help.\n", .status = 65},
    // --status first takes the rest as a run's command line, checked as the run checks it;
    // anywhere else it is an argument like any other.
    {.name = "status_alone", .args = {"--status"}, .err = k_synopsis, .status = 64},
    {.name = "status_before_thirteen",
     .args = [] { auto a = repeat("-s", 14); a[0] = "--status"; a[1] = "-l"; a[2] = "nolog"; return a; }(),
     .err = "ERROR 390 - File nolog cannot be read.\n", .status = 72},
    {.name = "status_before_fourteen", .args = [] { auto a = repeat("-s", 15); a[0] = "--status"; return a; }(),
     .err = k_synopsis, .status = 64},
    {.name = "status_then_help", .args = {"--status", "-h"}, .out = k_help_head + k_help_build + k_help_tail, .status = 64},
    {.name = "status_as_log_name", .args = {"--status", "--status"},
     .err = "ERROR 390 - File --status cannot be read.\n", .status = 72},
    {.name = "status_after_option", .args = {"-l", "log", "--status"},
     .err = "ERROR 181 - Input parameter error, --status.\n", .status = 65},
    {.name = "help_then_debug", .args = {"-h", "-b"}, .out = k_help_head + k_help_build + k_help_tail, .status = 64},
    {.name = "debug_then_help", .args = {"-b", "-h"}, .out = k_help_head + k_help_build + k_help_debug + k_help_tail,
     .status = 64},
};

// Empty, as a row holds all that a case needs; the class only ties the suite to its parameter
// type.
class Cli : public testing::TestWithParam<Case> {};
// One test per row, so a failing row does not stop the others and can be run alone with a filter.
// A new case needs only a new row in k_cli_cases.
TEST_P(Cli, Case) { run_case(GetParam()); }
// GoogleTest wants the names from the last argument to be unique within the suite and made of
// letters, digits and underscores, so the rows' names have to keep to that.
INSTANTIATE_TEST_SUITE_P(Cli, Cli, testing::ValuesIn(k_cli_cases), CaseName());

// The names derived from the log's name, shown by the debug summary of a run on a missing log.
struct Derived {
  std::string offset_file, oldlog_dir, oldlog_pat;
};

// Filled by position in k_name_cases, so the order of the members is part of the table's format
// and a new member belongs at the end, with a default.
struct NameCase {
  const char* name;
  std::vector<std::string> args;  // -b is added
  std::string log;
  // The names on POSIX, and on Windows too where the row gives no separate set, as in
  // given_names_kept, where nothing is derived from a path.
  Derived derived;
  // Where Windows differs: its helpers split at '\', the prefix is still reduced at '/' only.
  std::optional<Derived> windows = {};
};

// The log's name is split at its last separator and the offset file is directory, separator,
// "offset." and base name. So a//b splits into a/ and b and gives a//offset.b; a name without a
// separator gets the directory "."; logs/ gives logs and, as base name, the slash itself, hence
// logs/offset./ as the result. On Windows /no-such-dir/log/messages has no '\', so it stays whole
// behind .\offset. while the prefix is still cut to messages. The absolute paths must not exist on
// the test machine, as each run has to end at the missing log.
const std::vector<NameCase> k_name_cases = {
    {"under_directories", {"-l", "/no-such-dir/log/messages"}, "/no-such-dir/log/messages",
     {"/no-such-dir/log/offset.messages", "/no-such-dir/log", "messages"},
     Derived{".\\offset./no-such-dir/log/messages", ".", "messages"}},
    {"bare_name", {"-l", "messages"}, "messages", {"./offset.messages", ".", "messages"},
     Derived{".\\offset.messages", ".", "messages"}},
    {"under_root", {"-l", "/no-such-log"}, "/no-such-log", {"/offset.no-such-log", "", "no-such-log"},
     Derived{".\\offset./no-such-log", ".", "no-such-log"}},
    {"trailing_slash", {"-l", "logs/"}, "logs/", {"logs/offset./", "logs", "/"}, Derived{".\\offset.logs/", ".", "/"}},
    {"double_slash", {"-l", "a//b"}, "a//b", {"a//offset.b", "a/", "b"}, Derived{".\\offset.a//b", ".", "b"}},
    {"prefix_reduced", {"-f", "/var/log/old/messages", "-l", "m"}, "m", {"./offset.m", ".", "messages"},
     Derived{".\\offset.m", ".", "messages"}},
    {"prefix_ending_in_slash", {"-f", "dir/", "-l", "m"}, "m", {"./offset.m", ".", "/"}, Derived{".\\offset.m", ".", "/"}},
    {"empty_offset_name_derived", {"-o", "", "-l", "m"}, "m", {"./offset.m", ".", "m"}, Derived{".\\offset.m", ".", "m"}},
    {"given_names_kept", {"-l", "m", "-o", "o", "-d", "d/"}, "m", {"o", "d/", "m"}},
    {"last_log_wins", {"-l", "a", "-l", "b"}, "b", {"./offset.b", ".", "b"}, Derived{".\\offset.b", ".", "b"}},
    {"drive_and_backslashes", {"-l", "C:\\logs\\app.log"}, "C:\\logs\\app.log",
     {"./offset.C:\\logs\\app.log", ".", "C:\\logs\\app.log"}, Derived{"C:\\logs\\offset.app.log", "C:\\logs", "app.log"}},
    {"drive_and_slashes", {"-l", "C:/logs/app.log"}, "C:/logs/app.log", {"C:/logs/offset.app.log", "C:/logs", "app.log"},
     Derived{".\\offset.C:/logs/app.log", ".", "app.log"}},
    {"trailing_backslash", {"-l", "logs\\"}, "logs\\", {"./offset.logs\\", ".", "logs\\"},
     Derived{"logs\\offset.\\", "logs", "\\"}},
    // The prefix is reduced at '/' alone on every platform, so a '\' in it stays.
    {"prefix_with_backslash", {"-f", "logs\\app", "-l", "m"}, "m", {"./offset.m", ".", "logs\\app"},
     Derived{".\\offset.m", ".", "logs\\app"}},
};

// A fixture of its own because its rows are of another type than those of Cli.
class Names : public testing::TestWithParam<NameCase> {};
TEST_P(Names, Derived) {
  const NameCase& c = GetParam();
  // The optional is read only when it holds a value, since && and the conditional stop before
  // *c.windows otherwise. Both branches are existing objects inside the row, so the reference
  // stays valid for the whole test.
  const Derived& d = on_windows() && c.windows ? *c.windows : c.derived;
  // A copy, because the row is const and -b has to be added.
  std::vector<std::string> args = c.args;
  // Last is a safe place only while each row's options are complete: after an option still waiting
  // for its value, -b would be taken as that value, and no summary would be printed. It also shows
  // that the summary comes after all arguments are read, as it appears although -b is the final
  // one.
  args.push_back("-b");
  // Left without a log, so that relative names such as m and messages are missing as well.
  Workspace w;
  Result r = w.run(args);
  // The summary must not mix with the log's bytes, so standard output stays empty even with -b.
  EXPECT_EQ(r.out, "");
  // The whole of standard error is compared at once, which fixes the order of the lines and rules
  // out extra ones. For the row bare_name on POSIX the names are messages, ./offset.messages, "."
  // and messages. No row passes -r, so the buffer size is the default of 4096. The error comes
  // last: the names are worked out before the log is opened.
  EXPECT_EQ(r.err, "Debug 259 - log_filename: " + c.log + "\nDebug 260 - offset_filename: " +
                       d.offset_file + "\nDebug 261 - oldlog_dir: " + d.oldlog_dir +
                       "\nDebug 262 - oldlog_pat: " + d.oldlog_pat +
                       "\nDebug 263 - Read buffer size: 4096\nERROR 390 - File " + c.log +
                       " cannot be read.\n");
  // The status that goes with ERROR 390, as in k_cli_cases. The checks are EXPECT, not ASSERT, so
  // a wrong text and a wrong status are both reported in one run.
  EXPECT_EQ(r.status, 72);
}
INSTANTIATE_TEST_SUITE_P(Names, Names, testing::ValuesIn(k_name_cases), CaseName());

}  // namespace
}  // namespace skerrow::test
