// usage: rotation_stress SKERROW MODE[+VARIANT...] SECONDS
// A writer appends numbered lines to a log and, every few milliseconds, rotates it in MODE
// (create, copytruncate, compress or delaycompress, as logrotate does them, six generations
// kept), while `skerrow -a` runs back to back. Variants: `many` keeps 1,000 generations, each
// renamed at every rotation; `c` runs `skerrow -a -c`; `state` keeps another program's state
// file app.log.offset beside the log, rewritten after every line; `future` puts app.log.zzz there,
// dated in the future; `header` writes one header line, longer than a record's check covers, at
// the top of every new log; `extension` names the generations as logrotate's `extension .log`
// does (app.1.log, app.2.log.gz); `coarse` keeps the offset file on a small loop-mounted ext4 with
// 128-byte inodes, whose times are whole seconds (exit 77 where it cannot be mounted). Writer and
// rotator take turns in one thread, so no
// line is written between a copy and its truncation. Passes when the runs' output together has no
// line twice and none out of order, lines missing or cut only where a run said so (WARNING 741,
// 742 or 744; WARNING 750 is counted, and excuses nothing), and ends at the last line written;
// prints its figures either way. Exit 77: no gzip here.
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int k_kept = 6;                                     // generations, as `rotate 6`
constexpr int k_kept_many = 1000;                             // as `rotate 1000`
constexpr auto k_period = std::chrono::milliseconds(3);       // between two rotations
constexpr int k_lines_per_period = 200;
// The header line of the `header` variant, which the check of the output passes over.
const std::string k_header = "date,time,host,process,level,request,status,bytes,duration,message";

std::string read_file(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// Runs argv with standard output and standard error into files; its exit status, or -1.
int run(const std::vector<std::string>& args, const fs::path& out, const fs::path& err) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  std::vector<char*> argv;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  pid_t pid;
  int status = -1;
  if (posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ) == 0)
    waitpid(pid, &status, 0);
  posix_spawn_file_actions_destroy(&actions);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The log and its writer: one descriptor opened for appending, one write per line; with a state
// file, that file rewritten in place after each line, as another program keeps its place there.
class Writer {
 public:
  Writer(fs::path log, bool state, bool header) : log_(std::move(log)), header_(header) {
    reopen();
    begin_log();
    if (state) state_ = open((log_.string() + ".offset").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
  }
  void reopen() {
    if (fd_ != -1) close(fd_);
    fd_ = open(log_.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
  }
  void line() {
    std::string text = "line " + std::to_string(++written_) + " of the writer\n";
    if (write(fd_, text.data(), text.size()) != static_cast<ssize_t>(text.size())) std::abort();
    std::string place = std::to_string(written_) + "\n";
    if (state_ != -1 && pwrite(state_, place.data(), place.size(), 0) != static_cast<ssize_t>(place.size()))
      std::abort();
  }
  // At the top of a new or emptied log.
  void begin_log() {
    std::string text = k_header + "\n";
    if (header_ && write(fd_, text.data(), text.size()) != static_cast<ssize_t>(text.size())) std::abort();
  }
  long written() const { return written_; }

 private:
  fs::path log_;
  bool header_;
  int fd_ = -1;
  int state_ = -1;
  long written_ = 0;
};

// One rotation of `log` in `mode`, `kept` generations kept, while the writer waits.
// With `extension`, generation N of app.log is app.N.log.
void rotate(const std::string& mode, int kept, const fs::path& log, Writer& writer, const fs::path& scratch,
            bool extension) {
  auto gen = [&](int n, const char* suffix = "") {
    fs::path stem = extension ? log.parent_path() / log.stem() : log;
    return fs::path(stem.string() + "." + std::to_string(n) + (extension ? ".log" : "") + suffix);
  };
  bool gzip = mode == "compress" || mode == "delaycompress";
  const char* kept_suffix = gzip ? ".gz" : "";
  fs::remove(gen(kept, kept_suffix));
  for (int n = kept - 1; n >= 1; --n) {
    if (mode == "delaycompress" && n == 1) break;  // log.1 stays plain until the next rotation
    if (fs::exists(gen(n, kept_suffix))) fs::rename(gen(n, kept_suffix), gen(n + 1, kept_suffix));
  }
  if (mode == "delaycompress" && fs::exists(gen(1))) {
    fs::rename(gen(1), gen(2));
    run({"gzip", "-f", gen(2).string()}, scratch / "gzip.out", scratch / "gzip.err");
  }
  if (mode == "copytruncate") {
    fs::copy_file(log, gen(1));
    fs::resize_file(log, 0);
    writer.begin_log();
    return;
  }
  fs::rename(log, gen(1));
  writer.reopen();
  writer.begin_log();
  if (mode == "compress") run({"gzip", "-f", gen(1).string()}, scratch / "gzip.out", scratch / "gzip.err");
}

struct Run {
  std::size_t end;  // where its output ends in the output of all runs
  bool said;        // it said WARNING 741, 742 or 744
};

// "line N of the writer": N, or 0 for anything else.
long line_number(const std::string& s) {
  const std::string head = "line ", tail = " of the writer";
  if (s.size() <= head.size() + tail.size() || s.compare(0, head.size(), head) != 0 ||
      s.compare(s.size() - tail.size(), tail.size(), tail) != 0)
    return 0;
  std::string digits = s.substr(head.size(), s.size() - head.size() - tail.size());
  if (digits.empty() || digits[0] == '0' || digits.find_first_not_of("0123456789") != std::string::npos) return 0;
  return std::stol(digits);
}

// `s` with every byte outside printable ASCII as \xNN.
std::string printable(const std::string& s) {
  std::string out;
  for (unsigned char c : s) {
    char hex[5];
    std::snprintf(hex, sizeof hex, "\\x%02x", c);
    out += c >= 0x20 && c < 0x7f ? std::string(1, static_cast<char>(c)) : hex;
  }
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: %s SKERROW MODE[+VARIANT...] SECONDS\n", argv[0]);
    return 64;
  }
  const std::string skerrow = fs::absolute(argv[1]).string(), name = argv[2];
  const auto duration = std::chrono::seconds(std::atoi(argv[3]));
  const std::string mode = name.substr(0, name.find('+'));
  bool many = false, complete = false, state = false, future = false, header = false, extension = false,
       coarse = false;
  for (std::size_t at = name.find('+'); at != std::string::npos;) {
    std::size_t next = name.find('+', at + 1);
    std::string variant = name.substr(at + 1, next == std::string::npos ? next : next - at - 1);
    bool* flag = variant == "many" ? &many : variant == "c" ? &complete : variant == "state" ? &state
               : variant == "future" ? &future : variant == "header" ? &header
               : variant == "extension" ? &extension : variant == "coarse" ? &coarse : nullptr;
    if (!flag) {
      std::fprintf(stderr, "unknown variant %s\n", variant.c_str());
      return 64;
    }
    *flag = true;
    at = next;
  }
  if (mode != "create" && mode != "copytruncate" && mode != "compress" && mode != "delaycompress") {
    std::fprintf(stderr, "unknown mode %s\n", mode.c_str());
    return 64;
  }
  const int kept = many ? k_kept_many : k_kept;
  if ((mode == "compress" || mode == "delaycompress") && std::system("gzip --version >/dev/null 2>&1") != 0) {
    std::puts("gzip is not installed");
    return 77;
  }
  std::string dir_template = (fs::temp_directory_path() / "skerrow-stress.XXXXXX").string();
  if (!mkdtemp(dir_template.data())) return 70;
  const fs::path dir = dir_template, log = dir / "log" / "app.log";
  fs::create_directory(dir / "log");
  fs::path offset_dir = dir;
  if (coarse) {
    offset_dir = dir / "coarse";
    fs::create_directory(offset_dir);
    std::string image = (dir / "coarse.img").string();
    std::string make = "truncate -s 4M " + image + " && mkfs.ext4 -q -I 128 " + image + " >/dev/null 2>&1 && mount -o loop " +
                       image + " " + offset_dir.string() + " 2>/dev/null";
    if (std::system(make.c_str()) != 0) {
      fs::remove_all(dir);
      std::puts("no loop-mounted ext4 here (root, mkfs.ext4 and a loop device are needed)");
      return 77;
    }
  }
  Writer writer(log, state, header);
  if (future) {
    std::ofstream(log.string() + ".zzz") << "not a line of the writer\n";
    fs::last_write_time(log.string() + ".zzz", fs::file_time_type::clock::now() + std::chrono::hours(24 * 365 * 50));
  }
  std::vector<std::string> args = {skerrow, "-a", "-l", log.string(), "-o", (offset_dir / "offset").string()};
  if (complete) args.push_back("-c");

  std::string output, failures;
  std::vector<Run> runs;
  int warned_741 = 0, warned_742 = 0, warned_744 = 0, warned_750 = 0, without_log = 0;
  auto run_once = [&] {
    int status = run(args, dir / "run.out", dir / "run.err");
    std::string out = read_file(dir / "run.out"), err = read_file(dir / "run.err");
    // Between the move of the log and the creation of the next one there is no log to read.
    if (status == 72 && out.empty() && err == "ERROR 390 - File " + log.string() + " cannot be read.\n") {
      ++without_log;
      return;
    }
    output += out;
    bool said = false;
    for (std::size_t at = 0; at < err.size();) {
      std::size_t end = err.find('\n', at);
      std::string line = err.substr(at, end == std::string::npos ? end : end - at);
      if (line.starts_with("WARNING 741 - ")) {
        said = true;
        ++warned_741;
      }
      else if (line.starts_with("WARNING 742 - ")) {
        said = true;
        ++warned_742;
      }
      else if (line.starts_with("WARNING 744 - ")) {
        said = true;
        ++warned_744;
      }
      // Lines that may come twice: excuses no line that does.
      else if (line.starts_with("WARNING 750 - ")) ++warned_750;
      else failures += "run " + std::to_string(runs.size()) + " wrote: " + line + "\n";
      at = end == std::string::npos ? err.size() : end + 1;
    }
    if (status != 0) failures += "run " + std::to_string(runs.size()) + " exited with " + std::to_string(status) + "\n";
    runs.push_back({output.size(), said});
  };
  run_once();  // the offset file, before any line

  std::atomic<bool> stop = false;
  long rotations = 0;
  std::thread rotator([&] {
    for (auto end = Clock::now() + duration; Clock::now() < end;) {
      auto next = Clock::now() + k_period;
      for (int i = 0; i < k_lines_per_period; ++i) writer.line();
      std::this_thread::sleep_until(next);
      rotate(mode, kept, log, writer, dir, extension);
      ++rotations;
    }
    writer.line();  // the last line is in the current log
    stop = true;
  });
  while (!stop) run_once();
  rotator.join();
  run_once();

  // Each piece of output between two newlines is a line of the writer or cut; a gap or a cut
  // line is excused when a run whose output it touches said so.
  const long written = writer.written();
  std::vector<bool> seen(static_cast<std::size_t>(written) + 1);
  long delivered = 0, duplicates = 0, out_of_order = 0, missing = 0, missing_said = 0, cut = 0, cut_said = 0;
  std::size_t raw_bytes = 0;
  long last = 0;
  std::size_t last_run = 0;
  // The run that printed the byte at `offset`: the first whose output ends after it.
  auto run_at = [&](std::size_t offset) {
    auto i = std::upper_bound(runs.begin(), runs.end(), offset,
                              [](std::size_t o, const Run& r) { return o < r.end; });
    return std::min<std::size_t>(static_cast<std::size_t>(i - runs.begin()), runs.size() - 1);
  };
  auto said_in = [&](std::size_t from, std::size_t to) {
    for (std::size_t i = from; i <= to; ++i)
      if (runs[i].said) return true;
    return false;
  };
  // The first fault, with the run that printed it, for whoever has to find its cause.
  std::string first_fault;
  auto fault = [&](const std::string& what, std::size_t in_run) {
    if (first_fault.empty()) first_fault = "first fault: " + what + ", in run " + std::to_string(in_run) + " of " +
                                           std::to_string(runs.size()) + "\n";
  };
  bool ends_at_last = false;
  for (std::size_t at = 0; at < output.size();) {
    std::size_t end = output.find('\n', at);
    bool whole = end != std::string::npos;
    if (!whole) end = output.size();
    std::string piece = output.substr(at, end - at);
    std::size_t first_run = run_at(at), end_run = run_at(end);
    if (header && whole && piece == k_header) {
      at = end + 1;
      continue;
    }
    long n = whole ? line_number(piece) : 0;
    ends_at_last = false;
    if (n == 0 || n > written) {
      bool said = said_in(first_run, end_run);
      if (!said) fault("a cut line, " + printable(piece.substr(0, 40)), first_run);
      ++(said ? cut_said : cut);
      for (unsigned char c : piece)
        if (c >= 0x80 || (c < 0x20 && c != '\t')) {
          raw_bytes += piece.size() + whole;
          break;
        }
    } else if (seen[static_cast<std::size_t>(n)]) {
      if (!duplicates++) fault("line " + std::to_string(n) + " again", first_run);
    } else if (n < last) {
      if (!out_of_order++) fault("line " + std::to_string(n) + " after line " + std::to_string(last), first_run);
    } else {
      seen[static_cast<std::size_t>(n)] = true;
      ++delivered;
      if (n > last + 1) {
        bool said = said_in(last_run, first_run);
        (said ? missing_said : missing) += n - last - 1;
        if (!said) fault("lines " + std::to_string(last + 1) + " to " + std::to_string(n - 1) + " missing", first_run);
      }
      last = n;
      last_run = end_run;
      ends_at_last = n == written;
    }
    at = end + 1;
  }
  if (last < written) missing += written - last;
  if (coarse && std::system(("umount " + offset_dir.string()).c_str()) != 0)
    std::fprintf(stderr, "%s stays mounted\n", offset_dir.c_str());
  fs::remove_all(dir);

  std::printf("stress %s: %ld lines written, %ld delivered, %ld duplicates, %ld out of order, %ld missing "
              "(%ld more where a run said so), %ld cut (%ld more where a run said so), %zu raw bytes; "
              "%zu runs, %d with WARNING 741, %d with WARNING 742, %d with WARNING 744, %d with WARNING 750, "
              "%d without a log to read, %ld rotations\n",
              name.c_str(), written, delivered, duplicates, out_of_order, missing, missing_said, cut, cut_said,
              raw_bytes, runs.size(), warned_741, warned_742, warned_744, warned_750, without_log, rotations);
  std::fputs(first_fault.c_str(), stderr);
  if (!failures.empty()) std::fputs(failures.c_str(), stderr);
  if (!ends_at_last) std::fprintf(stderr, "the output does not end at line %ld\n", written);
  bool pass = failures.empty() && ends_at_last && duplicates == 0 && out_of_order == 0 && missing == 0 && cut == 0;
  return pass ? 0 : 1;
}
