#pragma once
// Starts a test's child processes with their life tied to the test: each child
// gets SIGKILL when the thread that started it ends, so a test that fails,
// crashes or is killed at its time-out leaves no server or client behind
// holding ports. Start children from the test's own thread.

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <string>
#include <utility>
#include <vector>

extern char** environ;

namespace corvane::testing {

// Where the child's standard streams go; -1 keeps the test's own. With
// `log_file`, stdout and stderr both go to that file (created or truncated).
struct ChildStreams {
  int in = -1;
  int out = -1;
  int err = -1;
  std::string log_file;

  static ChildStreams To(int out, int err = -1) {
    ChildStreams streams;
    streams.out = out;
    streams.err = err;
    return streams;
  }
  static ChildStreams ToLog(std::string file) {
    ChildStreams streams;
    streams.log_file = std::move(file);
    return streams;
  }
};

// Runs words[0] with the arguments words[1...]; the child's pid, or -1 when
// it could not be started. Every other descriptor of the test is closed in
// the child, so a pipe's far end sees its end of file.
inline pid_t SpawnTiedChild(const std::vector<std::string>& words, const ChildStreams& streams = {}) {
  if (words.empty()) return -1;
  std::vector<std::string> copies = words;
  std::vector<char*> argv;
  for (std::string& word : copies) argv.push_back(word.data());
  argv.push_back(nullptr);
  const pid_t parent = getpid();
  const pid_t pid = fork();
  if (pid != 0) return pid;
  // In the child only async-signal-safe calls until exec.
  if (prctl(PR_SET_PDEATHSIG, SIGKILL) != 0 || getppid() != parent) _exit(127);
  if (!streams.log_file.empty()) {
    const int log = open(streams.log_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (log < 0 || dup2(log, 1) < 0 || dup2(log, 2) < 0) _exit(127);
  }
  if ((streams.in >= 0 && dup2(streams.in, 0) < 0) || (streams.out >= 0 && dup2(streams.out, 1) < 0) ||
      (streams.err >= 0 && dup2(streams.err, 2) < 0))
    _exit(127);
  close_range(3, ~0U, 0);
  execve(argv[0], argv.data(), environ);
  _exit(127);
}

}  // namespace corvane::testing
