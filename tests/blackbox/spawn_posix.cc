// Starting the program on POSIX: fork, set up the child's descriptors and limits, exec.
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

#include "harness.h"

namespace skerrow::test {
namespace {

std::string slurp(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

[[noreturn]] void child(const Spawn& how, const std::vector<char*>& argv, const std::string& out,
                        const std::string& err, int pipe_read) {
  if (chdir(how.cwd.c_str()) != 0) _exit(126);
  int in = open("/dev/null", O_RDONLY);
  dup2(in, 0);
  int e = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  dup2(e, 2);
  switch (how.stdout_kind) {
    case Stdout::file: dup2(open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600), 1); break;
    case Stdout::path: dup2(open(how.stdout_path.c_str(), O_WRONLY), 1); break;
    case Stdout::closed: close(1); break;
    case Stdout::pipe_without_reader: dup2(pipe_read, 1); break;
  }
  signal(SIGPIPE, how.ignore_sigpipe ? SIG_IGN : SIG_DFL);
  if (how.file_size_limit) {
    signal(SIGXFSZ, SIG_IGN);
    rlimit limit{*how.file_size_limit, *how.file_size_limit};
    setrlimit(RLIMIT_FSIZE, &limit);
  }
  execv(argv[0], argv.data());
  _exit(127);
}

}  // namespace

Result spawn(const Spawn& how) {
  std::vector<std::string> words = program().launcher;
  words.push_back(program().path);
  words.insert(words.end(), how.args.begin(), how.args.end());
  std::vector<char*> argv;
  for (std::string& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);

  std::filesystem::path root = how.cwd.parent_path();
  std::string out = root / "stdout", err = root / "stderr";
  int ends[2] = {-1, -1};
  if (how.stdout_kind == Stdout::pipe_without_reader) {
    // The write end goes to the child; the read end is closed before it starts writing.
    if (pipe(ends) != 0) return {};
    std::swap(ends[0], ends[1]);
  }
  pid_t pid = fork();
  if (pid == 0) child(how, argv, out, err, ends[0]);
  if (ends[0] != -1) {
    close(ends[0]);
    close(ends[1]);
  }
  int wstatus = 0;
  waitpid(pid, &wstatus, 0);
  Result r;
  r.out = how.stdout_kind == Stdout::file ? slurp(out) : "";
  r.err = slurp(err);
  r.status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : 128 + WTERMSIG(wstatus);
  return r;
}

}  // namespace skerrow::test
