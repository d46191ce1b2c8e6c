#pragma once
// An account of the real server driven through corvane-cli processes: one-off
// commands, and `serve` running in the background (which keeps the account
// online and answers its holders' requests) until stopped, its output read
// as it comes.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <regex>
#include <string>
#include <vector>

#include "server_process.h"
#include "support_child_process.h"
#include "support_temp_dir.h"

namespace corvane::testing {

class ShareCli {
 public:
  ShareCli(const ServerProcess& server) {
    const ProcessRun run = server.Admin({"create-account", "--password", "pw"});
    EXPECT_EQ(run.exit_code, 0) << run.err;
    account_ = run.out.substr(0, run.out.find('\n'));
    args_ = {"--home",    home_.path().string(), "--server", "127.0.0.1:" + std::to_string(server.MainPort()),
             "--account", account_,              "--password", "pw"};
  }
  ~ShareCli() { StopServe(); }

  ProcessRun Run(const std::vector<std::string>& words) const {
    std::vector<std::string> all = args_;
    all.insert(all.end(), words.begin(), words.end());
    return RunProcess(CORVANE_CLI_BINARY, all);
  }

  // Starts another command as a process of its own (output discarded).
  pid_t Spawn(const std::vector<std::string>& command) const {
    return SpawnTiedChild(Command(command), ChildStreams::ToLog("/dev/null"));
  }

  // Starts `serve` in the background; its output is read by WaitOutput.
  void StartServeInBackground() {
    std::array<int, 2> out{};
    if (pipe2(out.data(), O_CLOEXEC) != 0) return;
    serve_ = SpawnTiedChild(Command({"serve"}), ChildStreams::To(out[1]));
    close(out[1]);
    out_ = out[0];
  }
  // Starts `serve` and waits for its "sharing N files" line; its output so far.
  std::string StartServe() {
    StartServeInBackground();
    WaitOutput(R"(sharing [0-9]+ files\n)");
    return text_;
  }
  // The first match of `pattern` in serve's output so far (group 1 when it
  // has one), waiting up to `timeout`; empty when it never came.
  std::string WaitOutput(const std::string& pattern,
                         std::chrono::milliseconds timeout = std::chrono::seconds(15)) {
    const std::regex wanted(pattern);
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
      std::smatch match;
      if (std::regex_search(text_, match, wanted)) return match.size() > 1 ? match[1].str() : match[0].str();
      if (std::chrono::steady_clock::now() >= deadline || out_ < 0) return {};
      pollfd fd{out_, POLLIN, 0};
      if (poll(&fd, 1, 100) <= 0) continue;
      char buffer[512];
      const ssize_t got = read(out_, buffer, sizeof(buffer));
      if (got <= 0) return {};
      text_.append(buffer, static_cast<std::size_t>(got));
    }
  }
  void StopServe() {
    if (serve_ > 0) {
      kill(serve_, SIGTERM);
      int status = 0;
      waitpid(serve_, &status, 0);
      serve_ = -1;
    }
    if (out_ >= 0) close(out_);
    out_ = -1;
  }

  const std::string& Account() const { return account_; }
  const TempDir& Home() const { return home_; }

 private:
  // The whole command line of a command of this account.
  std::vector<std::string> Command(const std::vector<std::string>& command) const {
    std::vector<std::string> words = {CORVANE_CLI_BINARY};
    words.insert(words.end(), args_.begin(), args_.end());
    words.insert(words.end(), command.begin(), command.end());
    return words;
  }

  TempDir home_;
  std::string account_;
  std::vector<std::string> args_;
  pid_t serve_ = -1;
  int out_ = -1;
  std::string text_;
};

}  // namespace corvane::testing
