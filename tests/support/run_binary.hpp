// Running a program of the build (korva, korva-deck) as a child process in a
// fresh work folder, its standard streams to files there, and what it left:
// the exit status or signal, its peak memory and the texts of its standard
// output and standard error.
#pragma once

#include <fcntl.h>
#include <sched.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "text_files.hpp"

namespace korva_test {

// A fresh folder under the temporary folder, removed with its files when the
// object goes.
class WorkFolder {
 public:
  explicit WorkFolder(std::string tag) {
    for (char& c : tag) {
      if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_') c = '-';
    }
    std::string templ = (std::filesystem::temp_directory_path() / ("korva-" + tag + "-XXXXXX")).string();
    if (::mkdtemp(templ.data()) == nullptr) throw std::system_error(errno, std::generic_category(), templ);
    dir = templ;
  }
  WorkFolder(WorkFolder&& o) noexcept : dir(std::exchange(o.dir, {})) {}
  WorkFolder(const WorkFolder&) = delete;
  WorkFolder& operator=(const WorkFolder&) = delete;
  ~WorkFolder() {
    std::error_code ec;
    if (!dir.empty()) std::filesystem::remove_all(dir, ec);
  }

  // Writes a file of the folder; a name ending in '/' makes a folder.
  void put(const std::string& name, const std::string& content) const {
    if (!name.empty() && name.back() == '/') {
      std::filesystem::create_directories(dir / name);
    } else {
      std::ofstream(dir / name, std::ios::binary) << content;
    }
  }

  std::filesystem::path dir;
};

// How a program is run. Names of files are relative to the folder unless
// absolute.
struct Run {
  std::filesystem::path folder;            // the working folder
  std::string program = KORVA_BINARY;      // the program's path
  std::vector<std::string> args = {};      // its arguments
  std::string input = "deck";              // standard input ("": /dev/null)
  std::string output = "listing.out";      // standard output ("": closed)
  std::string errors = "stderr.out";       // standard error
  long long file_limit = -1;               // RLIMIT_FSIZE in bytes, as `ulimit -f` sets it, -1: none
  bool one_cpu = false;                    // on the first CPU the test may use, alone
  int kill_after_seconds = 600;            // the hang guard
};

struct Outcome {
  int status = -1;  // the exit status; -1 when ended by a signal
  int signal = 0;   // the signal that ended it, 0 when it exited
  long max_rss_kb = 0;
  std::string output, errors;  // standard output and error, where they are files
};

// Starts the program; returns its process id.
inline pid_t start(const Run& r) {
  std::vector<std::string> words = {r.program};
  words.insert(words.end(), r.args.begin(), r.args.end());
  std::vector<char*> argv;
  for (std::string& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);
  const std::string folder = r.folder.string();
  const std::string input = r.input.empty() ? std::string("/dev/null") : r.input;
  cpu_set_t cpus;
  CPU_ZERO(&cpus);
  if (r.one_cpu) {
    cpu_set_t allowed;
    if (::sched_getaffinity(0, sizeof allowed, &allowed) == 0) {
      for (int c = 0; c < CPU_SETSIZE; ++c) {
        if (CPU_ISSET(c, &allowed)) {
          CPU_SET(c, &cpus);
          break;
        }
      }
    }
  }

  const pid_t pid = ::fork();
  if (pid != 0) return pid;
  // The child: only async-signal-safe calls from here on.
  if (::chdir(folder.c_str()) != 0) ::_exit(127);
  const int in = ::open(input.c_str(), O_RDONLY);
  if (in < 0 || ::dup2(in, 0) < 0) ::_exit(127);
  const int err = ::open(r.errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (err < 0 || ::dup2(err, 2) < 0) ::_exit(127);
  if (!r.output.empty()) {
    const int out = ::open(r.output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (out < 0 || ::dup2(out, 1) < 0) ::_exit(127);
    if (out > 2) ::close(out);
  }
  for (const int fd : {in, err}) {
    if (fd > 2) ::close(fd);
  }
  if (r.output.empty()) ::close(1);  // last, so that no file takes its number
  // (an ignored signal would stay ignored in the program)
  ::signal(SIGINT, SIG_DFL);
  ::signal(SIGTERM, SIG_DFL);
  if (r.file_limit >= 0) {
    // SIGXFSZ as a shell leaves it: the program must turn it into a failed write.
    ::signal(SIGXFSZ, SIG_DFL);
    const rlimit lim{static_cast<rlim_t>(r.file_limit), static_cast<rlim_t>(r.file_limit)};
    ::setrlimit(RLIMIT_FSIZE, &lim);
  }
  if (r.one_cpu && ::sched_setaffinity(0, sizeof cpus, &cpus) != 0) ::_exit(127);
  ::execv(argv[0], argv.data());
  ::_exit(127);
}

// Waits for the program started by start(r); a run that has not ended after
// r.kill_after_seconds is killed.
inline Outcome finish(const Run& r, pid_t pid) {
  Outcome o;
  int raw = 0;
  rusage ru{};
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(r.kill_after_seconds);
  for (bool killed = false;;) {
    const pid_t got = ::wait4(pid, &raw, WNOHANG, &ru);
    if (got == pid || got < 0) break;
    if (!killed && std::chrono::steady_clock::now() > deadline) {
      ::kill(pid, SIGKILL);
      killed = true;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  if (WIFEXITED(raw)) o.status = WEXITSTATUS(raw);
  if (WIFSIGNALED(raw)) o.signal = WTERMSIG(raw);
  o.max_rss_kb = ru.ru_maxrss;
  const auto text = [&r](const std::string& name) {
    const std::filesystem::path p = r.folder / name;
    return !name.empty() && std::filesystem::is_regular_file(p) ? slurp(p) : std::string();
  };
  o.output = text(r.output);
  o.errors = text(r.errors);
  return o;
}

inline Outcome run_binary(const Run& r) { return finish(r, start(r)); }

}  // namespace korva_test
