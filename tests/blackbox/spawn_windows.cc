// Starting the program on Windows: one command line, quoted so that the child's runtime splits it
// back into the same arguments, standard output and standard error redirected to files, and what
// the program wrote read back.
#include <windows.h>

#include <cstring>
#include <thread>

#include "harness.h"

namespace skerrow::test {
namespace {

// The runtime splits a command line at blanks outside double quotes; inside an argument, 2n
// backslashes before a quote give n and end or begin a quoted part, 2n + 1 give n and a literal
// quote, and backslashes before anything else are themselves.
std::string quoted(const std::string& arg) {
  if (!arg.empty() && arg.find_first_of(" \t\n\v\"") == std::string::npos) return arg;
  std::string q = "\"";
  std::size_t backslashes = 0;
  for (char c : arg) {
    if (c == '\\') {
      ++backslashes;
      continue;
    }
    q.append(c == '"' ? 2 * backslashes + 1 : backslashes, '\\');
    backslashes = 0;
    q += c;
  }
  q.append(2 * backslashes, '\\');
  return q + '"';
}

// Standard error is a text stream: each line end reaches the file as CR LF and is read back as
// one LF. A bare LF, which text mode never writes, stays visible as "<LF>".
std::string as_text(const std::string& bytes) {
  std::string text;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (bytes[i] == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n') {
      text += '\n';
      ++i;
    } else if (bytes[i] == '\n') {
      text += "<LF>";
    } else {
      text += bytes[i];
    }
  }
  return text;
}

// A handle, closed with this object.
struct Handle {
  HANDLE h = nullptr;
  Handle() = default;
  explicit Handle(HANDLE handle) : h(handle == INVALID_HANDLE_VALUE ? nullptr : handle) {}
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
  Handle& operator=(Handle&& other) {
    std::swap(h, other.h);
    return *this;
  }
  ~Handle() {
    if (h) CloseHandle(h);
  }
};

SECURITY_ATTRIBUTES k_inherited{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};

constexpr DWORD k_share_all = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// Opens a file for the child to inherit, unless `inherit` says otherwise.
Handle open_file(const std::string& path, DWORD access, DWORD disposition, DWORD share = k_share_all,
                 SECURITY_ATTRIBUTES* inherit = &k_inherited) {
  return Handle(CreateFileA(path.c_str(), access, share, inherit, disposition, FILE_ATTRIBUTE_NORMAL, nullptr));
}

// Reads the pipe to its end, showing the output so far to how.on_output, and closes the reading
// end when it returns false.
void drain(const Spawn& how, Handle& reader, std::string& out) {
  char chunk[65536];
  DWORD got = 0;
  while (ReadFile(reader.h, chunk, sizeof chunk, &got, nullptr) && got > 0) {
    out.append(chunk, got);
    if (how.on_output && !how.on_output(out)) break;
  }
  reader = Handle();
}

// The test's environment block with how.env set over it; empty to keep the test's own.
std::string environment(const Spawn& how) {
  if (how.env.empty()) return {};
  std::string block;
  char* own = GetEnvironmentStringsA();
  for (const char* e = own; *e; e += std::strlen(e) + 1) {
    std::string setting = e;
    if (!how.env.count(setting.substr(0, setting.find('=', 1)))) block += setting + '\0';
  }
  FreeEnvironmentStringsA(own);
  for (const auto& [name, value] : how.env) block += name + "=" + value + '\0';
  return block + '\0';
}

}  // namespace

Result spawn(const Spawn& how) {
  if (how.file_size_limit || how.memory_limit || how.nonblocking_stdout)
    ADD_FAILURE() << "a Windows process has no resource limits and no non-blocking standard output; "
                     "the test should have been skipped";
  std::vector<std::string> words = program().launcher;
  words.push_back(program().path);
  words.insert(words.end(), how.args.begin(), how.args.end());
  std::string command;
  for (const std::string& w : words) {
    if (!command.empty()) command += ' ';
    command += quoted(w);
  }

  std::filesystem::path root = how.cwd.parent_path();
  Handle in = open_file("NUL", GENERIC_READ, OPEN_EXISTING);
  Handle err = open_file((root / "stderr").string(), GENERIC_WRITE, CREATE_ALWAYS);
  Handle out, reader;
  switch (how.stdout_kind) {
    case Stdout::file: out = open_file((root / "stdout").string(), GENERIC_WRITE, CREATE_ALWAYS); break;
    case Stdout::path:
      out = open_file(how.stdout_path, how.append_stdout ? FILE_APPEND_DATA : GENERIC_WRITE, OPEN_EXISTING);
      break;
    case Stdout::closed: break;
    case Stdout::pipe:
    case Stdout::pipe_without_reader: {
      HANDLE read_end = nullptr, write_end = nullptr;
      if (CreatePipe(&read_end, &write_end, &k_inherited, 0)) SetHandleInformation(read_end, HANDLE_FLAG_INHERIT, 0);
      reader = Handle(read_end);
      out = Handle(write_end);
      // The reader is gone before the child starts, so its first write meets a broken pipe.
      if (how.stdout_kind == Stdout::pipe_without_reader) reader = Handle();
      break;
    }
  }
  Handle held;
  if (!how.held_without_sharing.empty())
    held = open_file((how.cwd / how.held_without_sharing).string(), GENERIC_READ, OPEN_EXISTING, 0, nullptr);

  STARTUPINFOA start{};
  start.cb = sizeof start;
  start.dwFlags = STARTF_USESTDHANDLES;
  start.hStdInput = in.h;
  start.hStdOutput = out.h;
  start.hStdError = err.h;
  PROCESS_INFORMATION child{};
  std::string cwd = how.cwd.string();
  std::string env = environment(how);
  Result r;
  if (!CreateProcessA(nullptr, command.data(), nullptr, nullptr, TRUE, 0, env.empty() ? nullptr : env.data(),
                      cwd.c_str(), &start, &child)) {
    ADD_FAILURE() << "cannot start " << command << ": error " << GetLastError();
    return r;
  }
  // Only the child holds the writing ends now, so the pipe ends when it does.
  err = Handle();
  out = Handle();
  std::thread reading;
  if (reader.h) reading = std::thread([&] { drain(how, reader, r.out); });
  DWORD limit = how.kill_after ? static_cast<DWORD>(how.kill_after->count() / 1000) : INFINITE;
  if (WaitForSingleObject(child.hProcess, limit) == WAIT_TIMEOUT) {
    TerminateProcess(child.hProcess, k_status_sigkill);
    WaitForSingleObject(child.hProcess, INFINITE);
  }
  if (reading.joinable()) reading.join();
  DWORD code = 0;
  GetExitCodeProcess(child.hProcess, &code);
  CloseHandle(child.hThread);
  CloseHandle(child.hProcess);
  if (how.stdout_kind == Stdout::file) r.out = read_bytes(root / "stdout");
  r.err = as_text(read_bytes(root / "stderr"));
  r.status = static_cast<int>(code);
  return r;
}

}  // namespace skerrow::test
