/*
 * Builds the help, version and synopsis texts from constant pieces joined with values taken from
 * `platform`. Both forms of the full help pass through one two-argument help_text, and differ only
 * in the debug flag and the block of long options handed to it. long_help_text and version_text
 * return their text for the caller to deliver, while short_usage and usage write theirs at once
 * and ignore a failed write. Ending the run and choosing its status stay with the caller.
 */
#include "cli/help.h"

#include <string>

#include "build_platform.h"
#include "engine/console.h"
#include "platform/platform.h"

namespace skerrow {

namespace {

// Each line carries its newline in front, so the text ends without one, in the middle of a
// sentence: help_text must append platform.help_rotation directly after it.
constexpr std::string_view k_parameters =
    "\nskerrow\n"
    "\nUsage: skerrow [log_file] <offset_file>"
    "\n   or: skerrow [-l log_file] <-o offset_file> <-d rolled_log_directory>"
    "\n     : <-f rolled_log_filename> <-r> <-s> <-t> <-b> <-c> <-a>"
    "\n   or: skerrow -h"
    "\n\n Required Parameters:"
    "\n      [log_file]           :the log file to open and tail output."
    "\n or   [-l log_file]"
    "\n\n Optional parameters:"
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
    "\n\nskerrow will read in a file and output to stdout, unless the -s option"
    "\n is specified. allowing a quick first time output of the <offset_file>."
    "\n\nAfter outputing the file, skerrow will create a file called"
    "\n<offset_file> that will contain the decimal offset and inode of the file"
    "\nin ASCII format unless the -t option is specified.  The -t option allows"
    "\nfor test runs without changing the where skerrow reads the log from each"
    "\ntime skerrow is called by not updating/creating the offset file."
    "\n\nNext time skerrow is run on [log_file] the <offset_file> is read and"
    "\noutput begins at the saved offset. The -b option outputs debug messages"
    "\nto stderr. The -r option specifies the log file read buffer, in bytes,"
    "\nvariation may improve performance."
    "\nRotated log files will be automatically accounted for by looking at the"
    "\nlog and,";

// In the help of --help alone, after the lines of -h.
constexpr std::string_view k_long_options =
    "\n\n Long options, first on the command line:"
    "\n   --help, --version       : alone: this help, or the version line; status 0"
    "\n   --status <arguments of a run>"
    "\n                           : what the record holds and what that run would"
    "\n      print now, in lines of \"key: value\"; prints no byte of the log and"
    "\n      changes nothing";

// The closing piece of the full help, and the one that brings the final newline.
constexpr std::string_view k_credits =
    "\n\nCopyright (c) 2026 The skerrow developers."
    "\nskerrow is free software, released under the MIT License (see LICENSE)."
    "\nIt comes with NO WARRANTY, to the extent permitted by law.\n";

}  // namespace

// The usage lines stand here a second time, indented differently from those in k_parameters, so a
// changed option has to be edited in both.
void short_usage() {
  std::string text =
      "\n  Usage: skerrow [log_file] <offset_file>"
      "\n     or: skerrow [-l log_file] <-o offset_file> <-d rolled_log_directory>"
      "\n       : <-f rolled_log_filename> <-r> <-s> <-t> <-b> <-c> <-a>"
      "\n     or: skerrow -h\n";
  // The text already ends in a newline, so one more shows as an empty line.
  if (platform.synopsis_ends_empty_line) text += "\n";
  say(text);
}

namespace {

std::string help_text(int debug, std::string_view long_options) {
  std::string text(k_parameters);
  text += platform.help_rotation;
  text += "\n\nVersion: ";
  text += k_version;
  text += platform.help_build;
  text += "\nComplied with 64bit file pointers, large file aware.";
  // Options apply in order and -h ends the run at once: "-b -h" arrives here with debug 1 and
  // shows the sizes, "-h -b" arrives with 0 and does not.
  if (debug) {
    text += "\nSize of test_stat.st_size = " + std::to_string(platform.size_width) + " bytes";
    text += "\nSize of fpos_t = " + std::to_string(platform.position_width) + " bytes";
    text += "\nCompiled with DEBUG on";
  }
  // For -h this is an empty view, which adds nothing, so the credits follow the build lines
  // directly.
  text += long_options;
  text += k_credits;
  if (platform.help_ends_empty_line) text += "\n";
  return text;
}

}  // namespace

// The second argument selects the overload above, so this does not call itself.
std::string help_text(int debug) { return help_text(debug, {}); }

std::string long_help_text() { return help_text(0, k_long_options); }

// Goes through write_all and not deliver, so a failed write throws nothing and help_and_end still
// reaches its usage status.
void usage(int debug) { write_all(k_stdout, help_text(debug)); }

std::string version_text() { return "skerrow " + std::string(k_version) + "\n"; }

}  // namespace skerrow
