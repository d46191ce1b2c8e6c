// corvane-cli's serve and search commands as processes against the real
// server: a friend browses the folders `serve` shares while a stranger gets
// nothing, the server's requests (a user-interface command, a file to
// share) reach `serve` through `corvane-server admin`, the three kinds of
// search, and `get` keeping its download list in the account's own folder.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "net/wire_text.h"
#include "server_process.h"
#include "share_cli.h"
#include "support_temp_dir.h"
#include "test_client.h"

namespace corvane::testing {
namespace {

using namespace std::chrono_literals;

// A browse request (code 12) sent straight to serve's port by a logged-in
// test client; the reply's field 133 and whether it had any field at all.
struct BrowseReply {
  bool ok = false;
  bool has_fields = false;
  std::string text;  // UTF-8
};
BrowseReply Browse(TestClient& from, std::int64_t account, int port, const std::string& tree_or_folder) {
  RecordBuilder record(12);
  record.AddNumber(51, account);
  if (tree_or_folder.empty()) record.Add(74, "1");
  else record.Add(74, "0").Add(75, net::ToWireText(tree_or_folder));
  const Bytes reply = from.Transport().Request("127.0.0.1", port, 2000, false, {}, true, record.Take());
  BrowseReply result;
  result.ok = net::IsReplyOk(reply);
  result.has_fields = reply.size() > 4;
  result.text = net::FromWireText(ReplyField(reply, 133));
  return result;
}

TEST(CliServe, FriendsBrowseAndTheServersRequestsReachServe) {
  ServerProcess server;
  ASSERT_TRUE(server.Start());
  ShareCli alice(server);
  const auto first = alice.Home() / "first";
  const auto second = alice.Home() / "second";
  WriteFileBytes(first / "Old Song.mp3", std::string(2000, 'o'));
  WriteFileBytes(second / "placeholder.txt", "x");
  ASSERT_EQ(alice.Run({"share", "add", first.string()}).exit_code, 0);
  ASSERT_EQ(alice.Run({"share", "add", second.string()}).exit_code, 0);

  // Bob is alice's friend and online before she serves; carol is a stranger.
  const std::int64_t bob = std::stoll(server.Admin({"create-account", "--password", "pw"}).out);
  const std::int64_t carol = std::stoll(server.Admin({"create-account", "--password", "pw"}).out);
  ShareCli bob_cli(server);
  ASSERT_EQ(alice.Run({"add", std::to_string(bob)}).exit_code, 0);
  TestClient bob_client(server), carol_client(server);
  ASSERT_TRUE(net::IsReplyOk(bob_client.Login(bob, "pw")));
  ASSERT_TRUE(net::IsReplyOk(carol_client.Login(carol, "pw")));

  alice.StartServeInBackground();
  const int port = std::stoi(alice.WaitOutput(R"(serving on UDP port (\d+))"));
  ASSERT_NE(alice.WaitOutput("sharing 2 files"), "");
  ASSERT_TRUE(server.WaitOnline(alice.Account()));

  const BrowseReply tree = Browse(bob_client, bob, port, "");
  EXPECT_TRUE(tree.ok);
  EXPECT_NE(tree.text.find(first.string() + "\x01"), std::string::npos) << tree.text;
  const BrowseReply listing = Browse(bob_client, bob, port, first.string());
  EXPECT_EQ(listing.text, "Old Song.mp3\x01" "2000\t");
  const BrowseReply stranger = Browse(carol_client, carol, port, "");
  EXPECT_TRUE(stranger.ok);
  EXPECT_FALSE(stranger.has_fields) << "a stranger gets an empty answer";
  const BrowseReply pretender = Browse(carol_client, bob, port, "");
  EXPECT_FALSE(pretender.has_fields) << "naming a friend from another address counts for nothing";

  // The server's user-interface command and a file it names for the shares.
  ProcessRun run = server.Admin({"ui-command", "1", "青花", "--to", alice.Account()});
  ASSERT_EQ(run.exit_code, 0) << run.err;
  EXPECT_NE(alice.WaitOutput("UI command 1: 青花"), "");
  // The default share folder came first, so the second shared folder is
  // the first one alice added.
  WriteFileBytes(first / "新歌" / "New Song.mp3", std::string(3000, 'n'));
  run = server.Admin({"share-file", "新歌", "New Song.mp3", "--to", alice.Account()});
  ASSERT_EQ(run.exit_code, 0) << run.err;
  EXPECT_NE(alice.WaitOutput("AddOK:1 AddEr:0"), "");
  run = server.Admin({"share-file", "..", "Old Song.mp3", "--to", alice.Account()});
  ASSERT_EQ(run.exit_code, 0) << run.err;
  EXPECT_NE(alice.WaitOutput("AddOK:1 AddEr:1"), "");
  const auto announced_by = std::chrono::steady_clock::now() + 10s;
  while (bob_cli.Run({"search", "new song"}).out.empty() && std::chrono::steady_clock::now() < announced_by)
    std::this_thread::sleep_for(200ms);
  EXPECT_EQ(bob_cli.Run({"search", "new song"}).out, "New Song.mp3\t3000\t" + alice.Account() + "\n");
}

TEST(CliServe, TheThreeSearchesAndGetsOwnFolder) {
  ServerProcess server;
  ASSERT_TRUE(server.Start());
  ShareCli alice(server), bob(server);
  const std::string content(70 * 1024 + 3, 'q');
  WriteFileBytes(alice.Home() / "music" / "青花瓷.mp3", content);
  WriteFileBytes(alice.Home() / "music" / "Moon.mp3", std::string(500, 'm'));
  ASSERT_EQ(alice.Run({"share", "add", (alice.Home() / "music").string()}).exit_code, 0);
  alice.StartServeInBackground();
  ASSERT_NE(alice.WaitOutput("sharing 2 files"), "");
  ASSERT_TRUE(server.WaitOnline(alice.Account()));
  const auto announced_by = std::chrono::steady_clock::now() + 10s;
  while (bob.Run({"search", "青花"}).out.empty() && std::chrono::steady_clock::now() < announced_by)
    std::this_thread::sleep_for(200ms);

  const std::string size = std::to_string(content.size());
  EXPECT_EQ(bob.Run({"search", "青花"}).out, "青花瓷.mp3\t" + size + "\t" + alice.Account() + "\n");
  ProcessRun run = bob.Run({"search", "--account", alice.Account()});
  EXPECT_EQ(run.exit_code, 0) << run.err;
  EXPECT_EQ(run.out, "Moon.mp3\t500\t" + alice.Account() + "\n青花瓷.mp3\t" + size + "\t" + alice.Account() + "\n");
  run = bob.Run({"search", "--holders", "青花瓷.MP3", size});
  EXPECT_EQ(run.exit_code, 0) << run.err;
  EXPECT_EQ(run.out, "青花瓷.mp3\t" + size + "\t" + alice.Account() + "\n");
  EXPECT_EQ(bob.Run({"search", "--holders", "nobody.mp3", "1"}).exit_code, 1);
  EXPECT_EQ(bob.Run({"search", "--account", "x"}).exit_code, 2);
  EXPECT_EQ(bob.Run({"search", "--holders", "a.mp3"}).exit_code, 2);
  EXPECT_EQ(bob.Run({"search", "moon", "--account", "1"}).exit_code, 2);

  const auto destination = bob.Home() / "got" / "青花瓷.mp3";
  run = bob.Run({"get", "青花瓷.mp3", size, "--dest", destination.string()});
  EXPECT_EQ(run.exit_code, 0) << run.out << run.err;
  EXPECT_TRUE(ReadFileBytes(destination) == content);
  EXPECT_TRUE(std::filesystem::exists(bob.Home() / bob.Account() / "Downhis.ini"));
  EXPECT_FALSE(std::filesystem::exists(bob.Home() / "work")) << "nothing outside the account's folder";
}

// A get with no source asks the server for the file's holders in GBK, as the
// holder announced it: a name whose UTF-8 bytes also read as GBK text ("老歌"
// does) is found too, not only names whose bytes happen not to.
TEST(CliServe, AGetFindsTheHoldersOfAChineseName) {
  ServerProcess server;
  ASSERT_TRUE(server.Start());
  ShareCli alice(server), bob(server);
  const std::string content(5000, 'l');
  WriteFileBytes(alice.Home() / "music" / "老歌.mp3", content);
  ASSERT_EQ(alice.Run({"share", "add", (alice.Home() / "music").string()}).exit_code, 0);
  alice.StartServeInBackground();
  ASSERT_NE(alice.WaitOutput("sharing 1 files"), "");
  ASSERT_TRUE(server.WaitOnline(alice.Account()));
  const std::string size = std::to_string(content.size());
  const auto announced_by = std::chrono::steady_clock::now() + 10s;
  while (bob.Run({"search", "--holders", "老歌.mp3", size}).exit_code != 0 &&
         std::chrono::steady_clock::now() < announced_by)
    std::this_thread::sleep_for(200ms);

  const auto destination = bob.Home() / "got" / "老歌.mp3";
  const ProcessRun run = bob.Run({"get", "老歌.mp3", size, "--dest", destination.string()});
  EXPECT_EQ(run.exit_code, 0) << run.out << run.err;
  EXPECT_TRUE(ReadFileBytes(destination) == content);
}

// An interrupted get tells its source it stops asking (code 35 "0") and
// leaves its resumable list and temporary file in the account's folder.
TEST(CliServe, AnInterruptedGetReleasesItsSource) {
  ServerProcess server;
  ASSERT_TRUE(server.Start());
  ShareCli bob(server);
  TestClient source(server);  // answers whatever it hears with 144, never a block
  const std::string name = "Slow.mp3";
  const pid_t get = bob.Spawn({"get", name, "50000", "--dest", (bob.Home() / "got" / name).string(),
                               "--source", "4242@127.0.0.1:" + std::to_string(source.Port())});
  ASSERT_TRUE(source.WaitPush(36, 15s)) << "the digest was asked for";
  EXPECT_FALSE(source.WaitPush(35, 0ms)) << "still asking";
  kill(get, SIGINT);
  int status = 0;
  waitpid(get, &status, 0);
  EXPECT_EQ(WEXITSTATUS(status), 3) << "interrupted";
  const auto release = source.WaitPush(35, 5s);
  ASSERT_TRUE(release);
  EXPECT_EQ(release->record.Text(79), "0");
  EXPECT_TRUE(std::filesystem::exists(bob.Home() / bob.Account() / "Downhis.ini"));
  EXPECT_FALSE(std::filesystem::exists(bob.Home() / "work"));
}

}  // namespace
}  // namespace corvane::testing
