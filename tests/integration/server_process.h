#pragma once
// Starts the real corvane-server as a child process on free ports with a
// temporary data folder (kept across Stop/Start, so restarts see the same
// store), waits for its "listening" line, and stops it with a signal. Also runs
// `corvane-server admin` on the same folder. The binary comes from the compile
// definition CORVANE_SERVER_BINARY.

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <optional>
#include <regex>
#include <string>
#include <vector>

#include "support_free_port.h"
#include "support_child_process.h"
#include "support_temp_dir.h"

namespace corvane::testing {

struct ProcessRun {
  int exit_code = -1;
  std::string out;
  std::string err;
};

// Runs `binary args...` to its end, collecting stdout and stderr.
inline ProcessRun RunProcess(const std::string& binary, const std::vector<std::string>& args) {
  std::array<int, 2> out{}, err{};
  if (pipe2(out.data(), O_CLOEXEC) != 0 || pipe2(err.data(), O_CLOEXEC) != 0) return {};
  std::vector<std::string> words = {binary};
  words.insert(words.end(), args.begin(), args.end());
  const pid_t pid = SpawnTiedChild(words, ChildStreams::To(out[1], err[1]));
  close(out[1]);
  close(err[1]);
  ProcessRun run;
  if (pid > 0) {
    std::array<pollfd, 2> fds = {pollfd{out[0], POLLIN, 0}, pollfd{err[0], POLLIN, 0}};
    int open_fds = 2;
    while (open_fds > 0 && poll(fds.data(), fds.size(), 30000) > 0) {
      for (std::size_t i = 0; i < fds.size(); ++i) {
        if (fds[i].fd < 0 || fds[i].revents == 0) continue;
        char buffer[4096];
        const ssize_t got = read(fds[i].fd, buffer, sizeof(buffer));
        if (got <= 0) {
          fds[i].fd = -1;
          --open_fds;
        } else {
          (i == 0 ? run.out : run.err).append(buffer, static_cast<std::size_t>(got));
        }
      }
    }
    int status = 0;
    waitpid(pid, &status, 0);
    run.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }
  close(out[0]);
  close(err[0]);
  return run;
}

class ServerProcess {
 public:
  // Cheap password hashing keeps tests fast; extra options follow.
  explicit ServerProcess(std::vector<std::string> extra_args = {},
                         std::string binary = CORVANE_SERVER_BINARY)
      : binary_(std::move(binary)), extra_args_(std::move(extra_args)) {}
  ~ServerProcess() { Stop(SIGKILL); }
  ServerProcess(const ServerProcess&) = delete;
  ServerProcess& operator=(const ServerProcess&) = delete;

  // Starts the server on a free main port with the message endpoint right
  // above it (where clients look for it), retrying when another program takes
  // a port first. False when it never comes up.
  bool Start() {
    for (int attempt = 0; attempt < 20; ++attempt) {
      const int port = FreeLoopbackPort(SOCK_DGRAM);
      if (port == 0 || port >= 65535) continue;
      if (StartOn(port)) return true;
    }
    return false;
  }

  // Starts the server with these ports and waits (up to 15 s) for its
  // listening line; false when it exits or stays silent.
  bool StartOn(int main_port) {
    std::array<int, 2> out{};
    if (pipe2(out.data(), O_CLOEXEC) != 0) return false;
    std::vector<std::string> words = {binary_,       "--data",         data_.path().string(),
                                      "--main-port", std::to_string(main_port), "--message-port",
                                      std::to_string(main_port + 1), "--http-port", "0",
                                      "--host",      "127.0.0.1",      "--pwhash-ops",
                                      "1",           "--pwhash-mem",   "8192"};
    words.insert(words.end(), extra_args_.begin(), extra_args_.end());
    pid_ = SpawnTiedChild(words, ChildStreams::To(out[1]));
    close(out[1]);
    if (pid_ <= 0) {
      close(out[0]);
      pid_ = -1;
      return false;
    }
    stdout_fd_ = out[0];
    std::string text;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(15);
    const std::regex listening(R"(listening on UDP (\d+)/(\d+), HTTP (\d+))");
    while (std::chrono::steady_clock::now() < deadline) {
      pollfd fd{stdout_fd_, POLLIN, 0};
      if (poll(&fd, 1, 200) <= 0) continue;
      char buffer[512];
      const ssize_t got = read(stdout_fd_, buffer, sizeof(buffer));
      if (got <= 0) break;
      text.append(buffer, static_cast<std::size_t>(got));
      std::smatch match;
      if (std::regex_search(text, match, listening)) {
        main_port_ = std::stoi(match[1]);
        message_port_ = std::stoi(match[2]);
        http_port_ = std::stoi(match[3]);
        return true;
      }
    }
    Stop(SIGKILL);
    return false;
  }

  // Signals the server and waits for it; its exit code (128 + signal when it
  // died of one), or -1 when it was not running.
  int Stop(int signal_number = SIGTERM) {
    if (pid_ <= 0) return -1;
    kill(pid_, signal_number);
    int status = 0;
    waitpid(pid_, &status, 0);
    pid_ = -1;
    if (stdout_fd_ >= 0) close(stdout_fd_);
    stdout_fd_ = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }

  // Like Stop, but gives the server `limit` to end; when it has not ended by
  // then it is killed and the result is empty.
  std::optional<int> StopWithin(std::chrono::milliseconds limit, int signal_number = SIGTERM) {
    if (pid_ <= 0) return std::nullopt;
    kill(pid_, signal_number);
    const auto deadline = std::chrono::steady_clock::now() + limit;
    int status = 0;
    while (waitpid(pid_, &status, WNOHANG) == 0) {
      if (std::chrono::steady_clock::now() >= deadline) {
        Stop(SIGKILL);
        return std::nullopt;
      }
      usleep(2000);
    }
    pid_ = -1;
    if (stdout_fd_ >= 0) close(stdout_fd_);
    stdout_fd_ = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }

  // True while the process has not ended.
  bool Running() const { return pid_ > 0 && waitpid(pid_, nullptr, WNOHANG) == 0; }

  ProcessRun Admin(const std::vector<std::string>& args) const {
    std::vector<std::string> words = {"admin", "--data", data_.path().string()};
    words.insert(words.end(), args.begin(), args.end());
    return RunProcess(binary_, Prefixed(words));
  }

  // True once `admin online` lists the account: the server writes its
  // sessions to the store a few times a second, so a fresh login shows up
  // there shortly after its reply. Gives up after five seconds.
  bool WaitOnline(const std::string& account) const {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    do {
      const std::string online = "\n" + Admin({"online"}).out;
      if (online.find("\n" + account + "\n") != std::string::npos) return true;
      usleep(50'000);
    } while (std::chrono::steady_clock::now() < deadline);
    return false;
  }

  pid_t Pid() const { return pid_; }

  // Stops the server with SIGSTOP and returns once every one of its threads
  // is stopped: kill() returns before a busy worker on another core has
  // stopped, and such a worker could still answer. The port stays bound.
  void Pause() const {
    kill(pid_, SIGSTOP);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!AllThreadsStopped() && std::chrono::steady_clock::now() < deadline) usleep(1000);
  }
  void Resume() const { kill(pid_, SIGCONT); }
  int MainPort() const { return main_port_; }
  int MessagePort() const { return message_port_; }
  int HttpPort() const { return http_port_; }
  const std::filesystem::path& DataDir() const { return data_.path(); }

 private:
  bool AllThreadsStopped() const {
    const std::filesystem::path tasks = "/proc/" + std::to_string(pid_) + "/task";
    std::error_code error;
    for (const auto& task : std::filesystem::directory_iterator(tasks, error)) {
      std::FILE* stat = std::fopen((task.path() / "stat").c_str(), "r");
      if (stat == nullptr) continue;
      char line[512] = {};
      const bool read = std::fgets(line, sizeof line, stat) != nullptr;
      std::fclose(stat);
      const char* after_name = read ? std::strrchr(line, ')') : nullptr;
      if (after_name == nullptr || after_name[1] == 0 || after_name[2] != 'T') return false;
    }
    return !error;
  }

  static std::vector<std::string> Prefixed(const std::vector<std::string>& words) {
    std::vector<std::string> all = {"--pwhash-ops", "1", "--pwhash-mem", "8192"};
    all.insert(all.end(), words.begin(), words.end());
    return all;
  }

  std::string binary_;
  std::vector<std::string> extra_args_;
  TempDir data_;
  pid_t pid_ = -1;
  int stdout_fd_ = -1;
  int main_port_ = 0;
  int message_port_ = 0;
  int http_port_ = 0;
};

}  // namespace corvane::testing
