#include "cli/cli_main.h"

#include <cstring>
#include <string>
#include <string_view>

#include "build_platform.h"
#include "cli/help.h"
#include "cli/number.h"
#include "cli/paths.h"
#include "engine/check_log.h"
#include "engine/console.h"
#include "engine/exit_status.h"
#include "engine/messages.h"
#include "platform/platform.h"

namespace skerrow {
namespace {

constexpr int k_max_arguments = 13;
constexpr std::size_t k_max_name = 2040;
constexpr std::int64_t k_max_buffer = 1048576;

// A usage failure: the message, if any, and the synopsis on standard error, then the status.
[[noreturn]] void fail_with_synopsis(int status, std::string message = {}) {
  say(message);
  short_usage();
  fail(status, {});
}

// The full help, then the end of the run with the usage status.
[[noreturn]] void help_and_end(int debug) {
  usage(debug);
  fail(k_status_usage, {});
}

// Takes a name given on the command line, or fails with its message when it is too long.
void take_name(std::string& into, const char* value, int label, std::string_view what) {
  if (std::strlen(value) > k_max_name)
    fail(k_status_data, line("ERROR", label, std::string(what) + " ", value, " is too long.\n"));
  into = value;
}

[[noreturn]] void unrecognised(const char* argument) {
  fail(k_status_data, line("ERROR", 181, "Input parameter error, ", argument, ".\n"));
}

void take_buffer_size(RunSettings& s, const char* value) {
  std::int64_t size = read_decimal(value);
  if (size < 1 || size > k_max_buffer)
    fail(k_status_data, line("ERROR", 170, "Read Buffer ", value, " is too small or too large.\n"));
  s.read_buffer_size = static_cast<std::int32_t>(size);
}

// One option letter: whether it takes the next argument as its value, and what it sets.
struct OptionLetter {
  char letter;
  bool takes_value;
  void (*apply)(RunSettings& s, const char* value);  // value is nullptr without one
};

// Every option letter there is: the option form, its values and its effects all come from here.
constexpr OptionLetter k_option_letters[] = {
    {'h', false, [](RunSettings& s, const char*) { help_and_end(s.debug); }},
    {'l', true, [](RunSettings& s, const char* v) { take_name(s.log_filename, v, 150, "Log filename"); }},
    {'o', true, [](RunSettings& s, const char* v) { take_name(s.offset_filename, v, 164, "Offset filename"); }},
    {'d', true, [](RunSettings& s, const char* v) { take_name(s.oldlog_dir, v, 118, "Log directory name"); }},
    {'f', true, [](RunSettings& s, const char* v) { take_name(s.oldlog_pat, v, 132, "Log pattern name"); }},
    {'r', true, take_buffer_size},
    {'s', false, [](RunSettings& s, const char*) { s.no_log_output = 1; }},
    {'t', false, [](RunSettings& s, const char*) { s.no_offset_update = 1; }},
    {'b', false, [](RunSettings& s, const char*) { s.debug = 1; }},
    {'c', false, [](RunSettings& s, const char*) { s.complete_lines = 1; }},
    {'a', false, [](RunSettings& s, const char*) { s.all_rolled = 1; }},
};

// The letter's entry when `arg` is exactly '-' and a known letter; nullptr otherwise.
const OptionLetter* option_of(const char* arg) {
  if (arg[0] != '-' || arg[1] == '\0' || arg[2] != '\0') return nullptr;
  for (const OptionLetter& option : k_option_letters)
    if (option.letter == arg[1]) return &option;
  return nullptr;
}

// In the positional form an option letter where the offset file's name goes ('skerrow LOG -a')
// is an option misplaced, not a name: taken as one, the run would go without it and share the
// offset file "-a" with every log run that way. "./-a" still names such a file.
void read_positional(int count, char** argv, RunSettings& s) {
  if (count == 1) {
    take_name(s.log_filename, argv[1], 191, "Log filename");
  } else if (count == 2) {
    if (option_of(argv[2])) fail_with_synopsis(k_status_usage);
    take_name(s.log_filename, argv[1], 202, "Log filename");
    take_name(s.offset_filename, argv[2], 209, "Offset filename");
  }
}

void read_options(int count, char** argv, RunSettings& s) {
  for (int i = 1; i <= count; ++i) {
    const OptionLetter* option = option_of(argv[i]);
    if (!option || (option->takes_value && i == count)) unrecognised(argv[i]);
    option->apply(s, option->takes_value ? argv[++i] : nullptr);
  }
}

// Names not given come from the log's name; the prefix is always its last '/'-component.
void derive_names(RunSettings& s) {
  const std::string& log = s.log_filename;
  if (s.offset_filename.empty())
    s.offset_filename = dirname(log, platform.separator) + std::string(platform.offset_infix) +
                        nondirname(log, platform.separator);
  if (s.oldlog_dir.empty()) s.oldlog_dir = dirname(log, platform.separator);
  if (s.oldlog_pat.empty()) s.oldlog_pat = nondirname(log, platform.separator);
  s.oldlog_pat = nondirname(s.oldlog_pat, '/');
}

void say_settings(const RunSettings& s) {
  say(line("Debug", 259, "log_filename: ", s.log_filename));
  say(line("Debug", 260, "offset_filename: ", s.offset_filename));
  say(line("Debug", 261, "oldlog_dir: ", s.oldlog_dir));
  say(line("Debug", 262, "oldlog_pat: ", s.oldlog_pat));
  say("Debug 263 - Read buffer size: " + std::to_string(s.read_buffer_size) + "\n");
  if (s.no_log_output) say("Debug 264 - No log output\n");
  if (s.no_offset_update) say("Debug 265 - No offset_file update\n");
}

// "--help" or "--version" as the only argument, the long spellings users try first, answered as
// GNU programs answer them: the help or the version line on standard output, then success, so
// a write that fails ends the run as any failed output does (ERROR 731). Anywhere else they
// are arguments like any other.
bool answers_long_option(int count, char** argv) {
  if (count != 1) return false;
  if (std::strcmp(argv[1], "--help") == 0) deliver(long_help_text());
  else if (std::strcmp(argv[1], "--version") == 0) deliver(version_text());
  else return false;
  return true;
}

// "--status" first: the arguments after it are a run's, whose run reports instead of printing.
// Anywhere else it is an argument like any other.
bool asks_status(int argc, char** argv) { return argc > 1 && std::strcmp(argv[1], "--status") == 0; }

int run(int argc, char** argv) {
  bool status = asks_status(argc, argv);
  if (status) {
    --argc;
    ++argv;
  }
  int count = argc - 1;
  if (count < 1 || count > k_max_arguments) fail_with_synopsis(k_status_usage);
  if (answers_long_option(count, argv)) return 0;
  RunSettings s;
  s.status = status;
  if (option_of(argv[1])) read_options(count, argv, s);
  else read_positional(count, argv, s);
  if (s.log_filename.empty())
    fail_with_synopsis(k_status_data, s.debug ? "Debug 200 - No log_filename provided.\n" : "");
  derive_names(s);
  if (s.debug) say_settings(s);
  return check_log(s);
}

}  // namespace

int cli_main(int argc, char** argv) {
  prepare_standard_streams();
  fail_writes_past_size_limit();
  try {
    return run(argc, argv);
  } catch (const Fatal& f) {
    say(f.text);
    return f.status;
  }
}

}  // namespace skerrow
