// corvane-cli's share and search commands as processes against the real
// server: a shared folder is scanned, listed, announced while `serve` keeps
// its owner online, found by another account's search, downloaded by another
// account's `get` from the holders the server names, and withdrawn.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "server_process.h"
#include "support_temp_dir.h"

namespace corvane::testing {
namespace {

using namespace std::chrono_literals;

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

TEST(CliShare, SharedSongsAreFoundWhileTheOwnerServes) {
  ServerProcess server;
  ASSERT_TRUE(server.Start());
  ShareCli alice(server), bob(server);
  const auto music = alice.Home() / "music";
  WriteFileBytes(music / "Blue Moon.mp3", std::string(3000, 'm'));
  WriteFileBytes(music / "it's late" / "Late Moon.mp3", std::string(4000, 'm'));

  ProcessRun run = alice.Run({"share", "add", music.string()});
  ASSERT_EQ(run.exit_code, 0) << run.err;
  EXPECT_NE(run.out.find("2 files"), std::string::npos) << run.out;
  EXPECT_EQ(alice.Run({"share", "add", music.string()}).exit_code, 2);
  run = alice.Run({"share", "list"});
  EXPECT_EQ(run.exit_code, 0) << run.err;
  EXPECT_NE(run.out.find((music / "it's late" / "Late Moon.mp3").string() + "\t4000"), std::string::npos)
      << run.out;

  EXPECT_NE(alice.StartServe().find("sharing 2 files"), std::string::npos);
  ASSERT_TRUE(server.WaitOnline(alice.Account()));
  run = bob.Run({"search", "MOON"});
  EXPECT_EQ(run.exit_code, 0) << run.err;
  EXPECT_EQ(run.out, "Blue Moon.mp3\t3000\t" + alice.Account() + "\nLate Moon.mp3\t4000\t" +
                         alice.Account() + "\n");

  alice.StopServe();
  run = bob.Run({"search", "moon"});
  EXPECT_EQ(run.exit_code, 0) << run.err;
  EXPECT_EQ(run.out, "");

  run = alice.Run({"share", "remove", music.string()});
  EXPECT_EQ(run.exit_code, 0) << run.err;
  EXPECT_EQ(alice.Run({"share", "list"}).out.find("Moon"), std::string::npos);
  EXPECT_EQ(alice.Run({"share", "frobnicate"}).exit_code, 2);
}

TEST(CliShare, AnotherUserDownloadsWhatTheOwnerServes) {
  ServerProcess server;
  ASSERT_TRUE(server.Start());
  ShareCli alice(server), bob(server);
  std::mt19937 random(5);
  std::string content(150 * 1024 + 77, '\0');
  for (char& byte : content) byte = static_cast<char>(random());
  const auto music = alice.Home() / "music";
  WriteFileBytes(music / "Night Train.mp3", content);
  ASSERT_EQ(alice.Run({"share", "add", music.string()}).exit_code, 0);
  EXPECT_NE(alice.StartServe().find("sharing 1 files"), std::string::npos);
  ASSERT_TRUE(server.WaitOnline(alice.Account()));
  // The announcement from the checksum sync reaches the server's index.
  const auto announced_by = std::chrono::steady_clock::now() + 15s;
  while (bob.Run({"search", "night"}).out.empty() && std::chrono::steady_clock::now() < announced_by)
    std::this_thread::sleep_for(200ms);

  const auto destination = bob.Home() / "got" / "Night Train.mp3";
  ProcessRun run = bob.Run({"get", "Night Train.mp3", std::to_string(content.size()), "--dest",
                            destination.string()});
  EXPECT_EQ(run.exit_code, 0) << run.out << run.err;
  EXPECT_NE(run.out.find("complete and verified"), std::string::npos) << run.out;
  EXPECT_TRUE(ReadFileBytes(destination) == content);

  // A file nobody shares: no holder, a plain refusal.
  run = bob.Run({"get", "Nobody Has.mp3", "1234", "--dest", (bob.Home() / "x.mp3").string()});
  EXPECT_EQ(run.exit_code, 1) << run.err;
  EXPECT_FALSE(std::filesystem::exists(bob.Home() / "x.mp3"));
}

}  // namespace
}  // namespace corvane::testing
