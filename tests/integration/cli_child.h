#pragma once
// A corvane-cli process for tests: started with its stdout and stderr going
// to a log file, watched for lines and waited for. The binary comes from the
// compile definition CORVANE_CLI_BINARY.

#include <signal.h>
#include <sys/wait.h>

#include <chrono>
#include <filesystem>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "support_child_process.h"
#include "support_temp_dir.h"

namespace corvane::testing {

// A corvane-cli process whose stdout and stderr go to a file.
class CliChild {
 public:
  CliChild(const std::vector<std::string>& words, const std::filesystem::path& log) : log_(log) {
    std::vector<std::string> all = {CORVANE_CLI_BINARY};
    all.insert(all.end(), words.begin(), words.end());
    pid_ = SpawnTiedChild(all, ChildStreams::ToLog(log.string()));
  }
  ~CliChild() {
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
  }
  std::string Output() const { return ReadFileBytes(log_); }
  // Waits for the output to match; false after `limit`. `groups` receives
  // copies of the match's groups (a match's iterators would outlive the text).
  bool WaitFor(const std::regex& pattern, std::chrono::milliseconds limit,
               std::vector<std::string>* groups = nullptr) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end) {
      const std::string text = Output();
      std::smatch found;
      if (std::regex_search(text, found, pattern)) {
        if (groups) groups->assign(found.begin(), found.end());
        return true;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
  }
  void Kill(int signal_number) { kill(pid_, signal_number); }
  // The exit code, or -1 when it did not end within `limit` or died by a
  // signal.
  int Wait(std::chrono::milliseconds limit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end) {
      int status = 0;
      if (waitpid(pid_, &status, WNOHANG) == pid_) {
        pid_ = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return -1;
  }

 private:
  std::filesystem::path log_;
  pid_t pid_ = -1;
};

}  // namespace corvane::testing
