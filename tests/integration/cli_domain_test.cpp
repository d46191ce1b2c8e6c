// corvane-cli's personal domain commands as processes against the real
// server: a free name, registering it, a second account finding it taken, and
// what is refused before any request.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "server_process.h"
#include "support_temp_dir.h"

namespace corvane::testing {
namespace {

// Each call starts a new process. The caller passes the same home for an account every time, so
// state saved by one run is seen by the next.
ProcessRun RunCli(const ServerProcess& server, const TempDir& home, const std::string& account,
                  const std::vector<std::string>& words) {
  std::vector<std::string> all = {"--home",    home.path().string(), "--server", "127.0.0.1:" + std::to_string(server.MainPort()),
                                  "--account", account,              "--password", "pw"};
  all.insert(all.end(), words.begin(), words.end());
  return RunProcess(CORVANE_CLI_BINARY, all);
}

std::string NewAccount(const ServerProcess& server, const std::string& nick) {
  const ProcessRun run = server.Admin({"create-account", "--password", "pw", "--nick", nick});
  EXPECT_EQ(run.exit_code, 0) << run.err;
  // The account number is the first line of the admin output; without a newline, the whole output
  // is kept.
  return run.out.substr(0, run.out.find('\n'));
}

TEST(CliDomain, CheckRegisterAndTaken) {
  ServerProcess server;
  ASSERT_TRUE(server.Start());
  const std::string alpha = NewAccount(server, "alpha");
  const std::string beta = NewAccount(server, "beta");
  TempDir alpha_home;
  TempDir beta_home;

  // Names are lowercased: "MySite" is reported and registered as "mysite". check exits 0 when the
  // name is free and 1 when it is taken.
  const ProcessRun free = RunCli(server, alpha_home, alpha, {"domain", "check", "MySite"});
  EXPECT_EQ(free.exit_code, 0) << free.err;
  EXPECT_EQ(free.out, "mysite free\n");
  const ProcessRun registered = RunCli(server, alpha_home, alpha, {"domain", "register", "MySite"});
  EXPECT_EQ(registered.exit_code, 0) << registered.err;
  EXPECT_EQ(registered.out, "mysite registered\n");

  // Beta checks in a different home and still finds alpha's registration, so the name is held at
  // the server, not locally. A second register of a taken name exits 1.
  const ProcessRun taken = RunCli(server, beta_home, beta, {"domain", "check", "mysite"});
  EXPECT_EQ(taken.exit_code, 1) << taken.err;
  EXPECT_EQ(taken.out, "mysite taken\n");
  EXPECT_EQ(RunCli(server, beta_home, beta, {"domain", "register", "mysite"}).exit_code, 1);
}

TEST(CliDomain, BadNamesAndUsageAreRefusedBeforeAnyRequest) {
  ServerProcess server;
  ASSERT_TRUE(server.Start());
  TempDir home;
  // No account exists: a request would fail with 1 or 3, never 2.
  for (const std::vector<std::string>& words :
       std::vector<std::vector<std::string>>{{"domain", "check", "a.b"},
                                             {"domain", "register", std::string(21, 'x')},
                                             {"domain", "check"},
                                             {"domain", "rename", "x"},
                                             {"domain"}}) {
    // Each case is refused as usage with exit 2: a name with a dot, a 21-character name, a missing
    // name, an unknown subcommand, and no subcommand. Account 10000 was never created, so a
    // request would have failed instead.
    EXPECT_EQ(RunCli(server, home, "10000", words).exit_code, 2) << words.back();
  }
}

}  // namespace
}  // namespace corvane::testing
