// corvane-cli's friend commands as processes against the real server: add,
// the friend list on both sides, find, remove, and what they refuse.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "server_process.h"
#include "support_temp_dir.h"

namespace corvane::testing {
namespace {

// Each FriendCli is one admin-created account with password "pw" and its own temporary home. Every
// Run is a separate corvane-cli process with the login options placed before the words.
class FriendCli {
 public:
  FriendCli(const ServerProcess& server, const std::string& nick) : server_(server) {
    const ProcessRun run =
        server.Admin({"create-account", "--password", "pw", "--nick", nick});
    EXPECT_EQ(run.exit_code, 0) << run.err;
    account_ = run.out.substr(0, run.out.find('\n'));
  }
  ProcessRun Run(const std::vector<std::string>& words) const {
    std::vector<std::string> all = {"--home",     home_.path().string(),
                                    "--server",   "127.0.0.1:" + std::to_string(server_.MainPort()),
                                    "--account",  account_,
                                    "--password", "pw"};
    all.insert(all.end(), words.begin(), words.end());
    return RunProcess(CORVANE_CLI_BINARY, all);
  }
  const std::string& Account() const { return account_; }

 private:
  const ServerProcess& server_;
  TempDir home_;
  std::string account_;
};

TEST(CliFriends, AddListFindRemove) {
  ServerProcess server;
  ASSERT_TRUE(server.Start());
  FriendCli a(server, "alpha");
  FriendCli b(server, "beta");

  // An empty friend list prints nothing at all, not even a header.
  EXPECT_EQ(a.Run({"friends"}).out, "");
  const ProcessRun added = a.Run({"add", b.Account(), "hello"});
  EXPECT_EQ(added.exit_code, 0) << added.err;
  // On success, add prints the friend's account, " - ", and the server's success text.
  EXPECT_EQ(added.out, b.Account() + " - 成功! 已将好友添加到联系列表中.\n");

  // One-shot runs leave nobody online: both see the other offline.
  EXPECT_EQ(a.Run({"friends"}).out, b.Account() + "\tbeta\t离线\n");
  EXPECT_EQ(b.Run({"friends"}).out, a.Account() + "\talpha\t离线\n");
  const ProcessRun again = a.Run({"add", b.Account()});
  EXPECT_EQ(again.exit_code, 1);

  const ProcessRun found = a.Run({"find", b.Account()});
  EXPECT_EQ(found.exit_code, 0) << found.err;
  // rfind with start position 0 can only match at index 0, so this checks that the line begins
  // with account and nick. The rest of the line is not pinned down.
  EXPECT_EQ(found.out.rfind(b.Account() + "\tbeta\t", 0), 0u) << found.out;
  EXPECT_EQ(a.Run({"find", "99999"}).exit_code, 1);

  const ProcessRun removed = a.Run({"remove", b.Account()});
  EXPECT_EQ(removed.exit_code, 0) << removed.err;
  EXPECT_EQ(a.Run({"friends"}).out, "");
  // After alpha removes beta, alpha's list is empty, but beta still lists alpha.
  EXPECT_EQ(b.Run({"friends"}).out, a.Account() + "\talpha\t离线\n") << "removal is one-sided";
}

TEST(CliFriends, RefusalsAndUsage) {
  ServerProcess server;
  ASSERT_TRUE(server.Start());
  FriendCli a(server, "alpha");
  FriendCli b(server, "beta");
  // accept exits 1 when no request is waiting, and beta's list stays empty. The remaining cases
  // exit 2: a non-numeric account, a missing argument, account 0, and an extra word after friends.
  EXPECT_EQ(a.Run({"accept", b.Account()}).exit_code, 1) << "no request is waiting";
  EXPECT_EQ(b.Run({"friends"}).out, "");
  EXPECT_EQ(a.Run({"add", "abc"}).exit_code, 2);
  EXPECT_EQ(a.Run({"add"}).exit_code, 2);
  EXPECT_EQ(a.Run({"find", "0"}).exit_code, 2);
  EXPECT_EQ(a.Run({"friends", "x"}).exit_code, 2);
  EXPECT_EQ(a.Run({"remove"}).exit_code, 2);
}

}  // namespace
}  // namespace corvane::testing
