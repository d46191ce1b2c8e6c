// corvane-cli as a process against the real server: login, register, and
// serve (its line, its session at the server, its clean end on SIGTERM).
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <regex>
#include <thread>

#include "server_process.h"
#include "support_temp_dir.h"

namespace corvane::testing {
namespace {

using namespace std::chrono_literals;

std::string CreateAccount(const ServerProcess& server, const std::string& password,
                          const std::string& nick) {
  const ProcessRun run = server.Admin({"create-account", "--password", password, "--nick", nick});
  EXPECT_EQ(run.exit_code, 0) << run.err;
  return run.out.substr(0, run.out.find('\n'));
}

// Only the home and the server are fixed here. The account and password go into each call's words,
// so tests can use a wrong password or register without an account.
class Cli {
 public:
  explicit Cli(const ServerProcess& server)
      : server_arg_("127.0.0.1:" + std::to_string(server.MainPort())) {}
  ProcessRun Run(std::vector<std::string> words) const {
    std::vector<std::string> all = {"--home", home_.path().string(), "--server", server_arg_};
    all.insert(all.end(), words.begin(), words.end());
    return RunProcess(CORVANE_CLI_BINARY, all);
  }
  // Unlike Run, the list starts with the binary itself, in the form SpawnTiedChild takes.
  std::vector<std::string> Args(std::vector<std::string> words) const {
    std::vector<std::string> all = {CORVANE_CLI_BINARY, "--home", home_.path().string(),
                                    "--server", server_arg_};
    all.insert(all.end(), words.begin(), words.end());
    return all;
  }
  const TempDir& Home() const { return home_; }

 private:
  TempDir home_;
  std::string server_arg_;
};

TEST(CliProcess, LoginPrintsTheAccountAndRefusesAWrongPassword) {
  ServerProcess server;
  ASSERT_TRUE(server.Start());
  const std::string account = CreateAccount(server, "pw", "Tester");
  Cli cli(server);
  // login prints the account, the nick, the points and the public address, each on its own line.
  // It also writes its machine-wide history file under --home/machine.
  const ProcessRun ok = cli.Run({"--account", account, "--password", "pw", "login"});
  EXPECT_EQ(ok.exit_code, 0) << ok.err;
  EXPECT_NE(ok.out.find("account " + account + "\n"), std::string::npos) << ok.out;
  EXPECT_NE(ok.out.find("nick name Tester\n"), std::string::npos) << ok.out;
  EXPECT_NE(ok.out.find("points 0\n"), std::string::npos) << ok.out;
  EXPECT_NE(ok.out.find("public address 127.0.0.1:"), std::string::npos) << ok.out;
  EXPECT_TRUE(std::filesystem::exists(cli.Home() / "machine" / "CorvaneUser.his"))
      << "machine-wide files go under --home";

  const ProcessRun refused = cli.Run({"--account", account, "--password", "bad", "login"});
  EXPECT_EQ(refused.exit_code, 1);
  EXPECT_NE(refused.err.find("refused"), std::string::npos) << refused.err;

  // Usage errors exit 2, unlike the refused login's 1: an extra word, an unknown option, an
  // argument after status, and register without a password.
  EXPECT_EQ(cli.Run({"login", "extra"}).exit_code, 2);
  EXPECT_EQ(cli.Run({"--bogus", "x", "login"}).exit_code, 2);
  EXPECT_EQ(cli.Run({"status", "9"}).exit_code, 2);
  EXPECT_EQ(cli.Run({"register", "--nick", "x"}).exit_code, 2) << "no password";
}

TEST(CliProcess, RegisterSavesTheLoginForTheNextRun) {
  ServerProcess server;
  ASSERT_TRUE(server.Start());
  Cli cli(server);
  // register runs with no --account. The new number is read back from "account N" in its output.
  const ProcessRun made = cli.Run({"register", "--nick", "Neu", "--password", "npw"});
  ASSERT_EQ(made.exit_code, 0) << made.err;
  std::smatch match;
  ASSERT_TRUE(std::regex_search(made.out, match, std::regex(R"(account (\d+))"))) << made.out;
  // This login passes no account or password, so it can only succeed with what register saved in
  // the same home. The saved options file must not contain "npw" as plain text.
  const ProcessRun login = cli.Run({"login"});
  EXPECT_EQ(login.exit_code, 0) << login.err;
  EXPECT_NE(login.out.find("account " + match[1].str()), std::string::npos) << login.out;
  EXPECT_NE(login.out.find("nick name Neu"), std::string::npos) << login.out;
  const std::string saved = ReadFileBytes(cli.Home() / "machine" / "CVOption3.ini");
  EXPECT_EQ(saved.find("npw"), std::string::npos) << "the saved password is ciphered";
}

TEST(CliProcess, ServeStaysOnlineUntilSigterm) {
  ServerProcess server;
  ASSERT_TRUE(server.Start());
  const std::string account = CreateAccount(server, "pw", "Tester");
  Cli cli(server);
  std::vector<std::string> words = cli.Args({"--account", account, "--password", "pw", "serve"});
  std::array<int, 2> out{};
  ASSERT_EQ(pipe2(out.data(), O_CLOEXEC), 0);
  // serve's stdout goes through a pipe. The parent closes its write end, so a read of 0 means the
  // child has ended.
  const pid_t pid = SpawnTiedChild(words, ChildStreams::To(out[1]));
  ASSERT_GT(pid, 0);
  close(out[1]);

  std::string text;
  const std::regex serving(R"(serving on UDP port (\d+)\n)");
  const auto deadline = std::chrono::steady_clock::now() + 15s;
  // Reading stops at the "serving on UDP port" line, at 15 s, or when the pipe closes. Polling in
  // 200 ms steps keeps the deadline checked while the child is silent.
  while (!std::regex_search(text, serving) && std::chrono::steady_clock::now() < deadline) {
    pollfd fd{out[0], POLLIN, 0};
    if (poll(&fd, 1, 200) <= 0) continue;
    char buffer[256];
    const ssize_t got = read(out[0], buffer, sizeof(buffer));
    if (got <= 0) break;
    text.append(buffer, static_cast<std::size_t>(got));
  }
  EXPECT_TRUE(std::regex_search(text, serving)) << text;
  EXPECT_TRUE(server.WaitOnline(account));

  // SIGTERM must end serve with a normal exit 0, not death by the signal.
  kill(pid, SIGTERM);
  int status = 0;
  waitpid(pid, &status, 0);
  close(out[0]);
  EXPECT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  // The offline status ends the session at the server.
  const auto gone_by = std::chrono::steady_clock::now() + 5s;
  // The admin tool's online list is polled for up to 5 s. The session may still be listed right
  // after waitpid returns.
  while (server.Admin({"online"}).out.find(account) != std::string::npos &&
         std::chrono::steady_clock::now() < gone_by)
    std::this_thread::sleep_for(50ms);
  EXPECT_EQ(server.Admin({"online"}).out.find(account), std::string::npos);
}

}  // namespace
}  // namespace corvane::testing
