#pragma once
// An account of the real server driven through corvane-cli processes: one-off
// commands, and `serve` running in the background (which keeps the account
// online and answers its holders' requests) until stopped.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <chrono>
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

  // Starts `serve` and waits for its "sharing N files" line.
  std::string StartServe() {
    using namespace std::chrono_literals;
    std::vector<std::string> words = {CORVANE_CLI_BINARY};
    words.insert(words.end(), args_.begin(), args_.end());
    words.push_back("serve");
    std::array<int, 2> out{};
    if (pipe2(out.data(), O_CLOEXEC) != 0) return {};
    serve_ = SpawnTiedChild(words, ChildStreams::To(out[1]));
    close(out[1]);
    std::string text;
    const auto deadline = std::chrono::steady_clock::now() + 15s;
    while (text.find(" files\n") == std::string::npos && std::chrono::steady_clock::now() < deadline) {
      pollfd fd{out[0], POLLIN, 0};
      if (poll(&fd, 1, 200) <= 0) continue;
      char buffer[256];
      const ssize_t got = read(out[0], buffer, sizeof(buffer));
      if (got <= 0) break;
      text.append(buffer, static_cast<std::size_t>(got));
    }
    close(out[0]);
    return text;
  }
  void StopServe() {
    if (serve_ <= 0) return;
    kill(serve_, SIGTERM);
    int status = 0;
    waitpid(serve_, &status, 0);
    serve_ = -1;
  }

  const std::string& Account() const { return account_; }
  const TempDir& Home() const { return home_; }

 private:
  TempDir home_;
  std::string account_;
  std::vector<std::string> args_;
  pid_t serve_ = -1;
};

}  // namespace corvane::testing
