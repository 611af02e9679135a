// Starting the program on POSIX: fork, set up the child's descriptors and limits, exec, and
// collect what it wrote.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>

#include "harness.h"

namespace skerrow::test {
namespace {

// Pipes are made close-on-exec, so the child keeps only the ends it is given as 1 and 2.
struct Pipe {
  Pipe() {
    if (pipe2(ends, O_CLOEXEC) != 0) ends[0] = ends[1] = -1;
  }
  int ends[2];
};

[[noreturn]] void child(const Spawn& how, const std::vector<char*>& argv, const std::vector<char*>& envp,
                        const std::string& out, int out_pipe, int err_pipe) {
  if (chdir(how.cwd.c_str()) != 0) _exit(126);
  dup2(open("/dev/null", O_RDONLY | O_CLOEXEC), 0);
  dup2(err_pipe, 2);
  switch (how.stdout_kind) {
    case Stdout::file: dup2(open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600), 1); break;
    case Stdout::path:
      dup2(open(how.stdout_path.c_str(), O_WRONLY | (how.append_stdout ? O_APPEND : 0) | O_CLOEXEC), 1);
      break;
    case Stdout::closed: close(1); break;
    case Stdout::pipe:
    case Stdout::pipe_without_reader: dup2(out_pipe, 1); break;
  }
  if (how.nonblocking_stdout) fcntl(1, F_SETFL, fcntl(1, F_GETFL) | O_NONBLOCK);
  signal(SIGPIPE, how.ignore_sigpipe ? SIG_IGN : SIG_DFL);
  if (how.file_size_limit) {
    // At its default, whatever the test's own: the program must not die of the limit.
    signal(SIGXFSZ, SIG_DFL);
    rlimit limit{*how.file_size_limit, *how.file_size_limit};
    setrlimit(RLIMIT_FSIZE, &limit);
  }
  if (how.memory_limit) {
    rlimit limit{*how.memory_limit, *how.memory_limit};
    setrlimit(RLIMIT_AS, &limit);
  }
  execve(argv[0], argv.data(), envp.data());
  _exit(127);
}

// Reads both pipes to their ends at once, so neither can fill up and stall the child, and closes
// them. Standard output is shown to how.on_output as it comes; the child is killed at
// how.kill_after.
void drain(const Spawn& how, pid_t pid, int out, std::string& out_bytes, int err, std::string& err_bytes) {
  pollfd fds[2] = {{out, POLLIN, 0}, {err, POLLIN, 0}};
  std::string* into[2] = {&out_bytes, &err_bytes};
  int open_ends = (out != -1) + 1;
  auto stop = [&](int i) {
    close(fds[i].fd);
    fds[i].fd = -1;
    --open_ends;
  };
  using Clock = std::chrono::steady_clock;
  std::optional<Clock::time_point> kill_at;
  if (how.kill_after) kill_at = Clock::now() + *how.kill_after;
  char chunk[65536];
  while (open_ends > 0) {
    timespec wait{};
    if (kill_at) {
      auto left = std::max(Clock::duration::zero(), *kill_at - Clock::now());
      wait.tv_sec = std::chrono::duration_cast<std::chrono::seconds>(left).count();
      wait.tv_nsec = (left - std::chrono::seconds(wait.tv_sec)).count();
    }
    int ready = ppoll(fds, 2, kill_at ? &wait : nullptr, nullptr);
    // Also when output keeps coming: a reader that is slow on purpose still gets its kill.
    if (kill_at && Clock::now() >= *kill_at) {
      kill(pid, SIGKILL);
      kill_at.reset();
    }
    if (ready <= 0) continue;
    for (int i = 0; i < 2; ++i) {
      if (fds[i].fd == -1 || !fds[i].revents) continue;
      ssize_t got = read(fds[i].fd, chunk, sizeof chunk);
      if (got <= 0) {
        stop(i);
        continue;
      }
      into[i]->append(chunk, static_cast<std::size_t>(got));
      if (i == 0 && how.on_output && !how.on_output(out_bytes)) stop(i);
    }
  }
}

}  // namespace

Result spawn(const Spawn& how) {
  if (!how.held_without_sharing.empty())
    ADD_FAILURE() << "POSIX has no share modes; the test should have been skipped";
  std::vector<std::string> words = program().launcher;
  words.push_back(program().path);
  words.insert(words.end(), how.args.begin(), how.args.end());
  std::vector<char*> argv;
  for (std::string& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);
  // Made before the fork: the child of a threaded test may only make async-signal-safe calls.
  std::vector<std::string> settings;
  for (char** e = environ; *e; ++e) {
    std::string setting = *e;
    if (!how.env.count(setting.substr(0, setting.find('=')))) settings.push_back(setting);
  }
  for (const auto& [name, value] : how.env) settings.push_back(name + "=" + value);
  std::vector<char*> envp;
  for (std::string& e : settings) envp.push_back(e.data());
  envp.push_back(nullptr);

  std::string out = how.cwd.parent_path() / "stdout";
  // Emptied here too, so that a child killed before it opened the file shows no output.
  if (how.stdout_kind == Stdout::file) std::ofstream(out, std::ios::trunc);
  Pipe out_pipe, err_pipe;
  // The reader is gone before the child starts, so its first write meets a broken pipe.
  if (how.stdout_kind == Stdout::pipe_without_reader) close(out_pipe.ends[0]);
  pid_t pid = fork();
  if (pid == 0) child(how, argv, envp, out, out_pipe.ends[1], err_pipe.ends[1]);
  close(out_pipe.ends[1]);
  close(err_pipe.ends[1]);

  Result r;
  bool read_stdout = how.stdout_kind == Stdout::pipe;
  if (!read_stdout && how.stdout_kind != Stdout::pipe_without_reader) close(out_pipe.ends[0]);
  drain(how, pid, read_stdout ? out_pipe.ends[0] : -1, r.out, err_pipe.ends[0], r.err);
  int wstatus = 0;
  waitpid(pid, &wstatus, 0);
  if (how.stdout_kind == Stdout::file) r.out = read_bytes(out);
  r.status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : 128 + WTERMSIG(wstatus);
  return r;
}

}  // namespace skerrow::test
