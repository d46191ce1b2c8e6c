// A file offered to a friend, between corvane-cli processes and scripted
// clients on the real server: the friend's download arrives byte-identical;
// an offer left unanswered draws no block; nobody else reaches the offered
// path, with or without naming it, from another address or under the
// friend's number.
#include <gtest/gtest.h>

#include <chrono>
#include <random>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "cli_child.h"
#include "net/command_record.h"
#include "server_process.h"
#include "share/file_id.h"
#include "share/peer_messages.h"
#include "support_temp_dir.h"
#include "test_client.h"

namespace corvane::testing {
namespace {

using namespace std::chrono_literals;

class CliOffer : public ::testing::Test {
 protected:
  // Three accounts are created without nicks. Alpha adds beta, and c stays a stranger to both, to
  // test refusals.
  void SetUp() override {
    ASSERT_TRUE(server.Start());
    for (std::string* account : {&a, &b, &c}) {
      const ProcessRun made = server.Admin({"create-account", "--password", "pw"});
      ASSERT_EQ(made.exit_code, 0) << made.err;
      *account = made.out.substr(0, made.out.find('\n'));
    }
    const ProcessRun added = RunProcess(CORVANE_CLI_BINARY, Args(a, {"add", b}));
    ASSERT_EQ(added.exit_code, 0) << added.err;
  }

  // Each account's home is dir/home<account>. Every process of the same account therefore shares
  // that home across runs.
  std::vector<std::string> Args(const std::string& account, const std::vector<std::string>& words) const {
    std::vector<std::string> all = {"--home",    (dir / ("home" + account)).string(),
                                    "--server",  "127.0.0.1:" + std::to_string(server.MainPort()),
                                    "--account", account,
                                    "--password", "pw"};
    all.insert(all.end(), words.begin(), words.end());
    return all;
  }

  // A's offer of `file` to B as a running process.
  std::unique_ptr<CliChild> Offer(const std::filesystem::path& file, const std::string& seconds) {
    // Every Offer logs to the same offer.log, so a test starts at most one offer. The seconds
    // value is passed as --for.
    return std::make_unique<CliChild>(Args(a, {"offer", b, file.string(), "--for", seconds}), dir / "offer.log");
  }

  ServerProcess server;
  TempDir dir;
  std::string a, b, c;
};

TEST_F(CliOffer, TheFriendsDownloadArrivesByteIdentical) {
  // The content is pseudo-random from seed 5 and 700*1024+77 = 716877 bytes long. 716877/1024 =
  // 700.0752, which is why the progress line shows the total as 700.08K.
  std::mt19937 random(5);
  std::string content(700 * 1024 + 77, '\0');
  for (char& byte : content) byte = static_cast<char>(random());
  WriteFileBytes(dir / "outbox" / "Song One.MP3", content);

  CliChild receive(Args(b, {"receive", "--dir", (dir / "inbox").string(), "--from", a}), dir / "receive.log");
  // The offer starts only after the receiver prints "receiving into" and the server lists beta
  // online. Otherwise the offer fails at once with "is offline", as the last test shows.
  ASSERT_TRUE(receive.WaitFor(std::regex("receiving into"), 15s)) << receive.Output();
  ASSERT_TRUE(server.WaitOnline(b));
  const auto offer = Offer(dir / "outbox" / "Song One.MP3", "120");
  EXPECT_EQ(offer->Wait(90s), 0) << offer->Output() << receive.Output();
  EXPECT_NE(offer->Output().find("delivered Song One.MP3 to " + b), std::string::npos) << offer->Output();
  EXPECT_TRUE(std::regex_search(offer->Output(), std::regex("sent [0-9.]+K/700.08K")));
  // The receiver's line names the file and its exact size, 716877 bytes, and the sender's account.
  ASSERT_TRUE(receive.WaitFor(std::regex("received .*Song One\\.MP3 \\(" + std::to_string(content.size()) +
                                         " bytes\\) from " + a),
                              10s))
      << receive.Output();
  EXPECT_EQ(ReadFileBytes(dir / "inbox" / "Song One.MP3"), content);
}

TEST_F(CliOffer, AnUnansweredOfferDrawsNoBlockAndNobodyElseReachesThePath) {
  const std::string content(50 * 1024, 'q');
  const std::filesystem::path file = dir / "outbox" / "private.bin";
  WriteFileBytes(file, content);
  // The file id is built from the bare name and the size, not the path. The scripted requests
  // reuse it.
  const std::string id = share::MakeFileID("private.bin", content.size());

  // B is online and hears the offer, but never asks for the file.
  TestClient friend_b(server);
  ASSERT_EQ(Status(friend_b.Login(std::stoll(b), "pw")), net::kReplyOk);
  // C is another user on another address.
  TestClient other(server, true, "127.0.0.2");
  ASSERT_EQ(Status(other.Login(std::stoll(c), "pw")), net::kReplyOk);

  const auto offer = Offer(file, "6");
  // Beta waits for push code 38. The record's tag 168 holds the full offered path and tag 142 the
  // file id. from_port is the port the offering process answers on.
  const auto offered = friend_b.WaitPush(38, 15s);
  ASSERT_TRUE(offered) << offer->Output();
  EXPECT_EQ(offered->record.Text(168), file.string());
  EXPECT_EQ(offered->record.Text(142), id);
  const int holder_port = offered->from_port;

  // C asks A for the offered path: naming it, not naming it, and under B's number.
  struct Ask {
    const char* name;
    std::int64_t account;
    std::string path;
  };
  // Each ask comes from c's transport and address. Only the account number and the path differ, so
  // a right path or beta's number alone must not be enough.
  const Ask asks[] = {{"C naming the path", std::stoll(c), file.string()},
                      {"C without the path", std::stoll(c), ""},
                      {"B's number from C's address", std::stoll(b), file.string()}};
  for (const Ask& ask : asks) {
    net::TXTcpUDP& transport = other.Transport();
    // A file-info request must be answered with "FileNoExists". A block request for blocks 0 to 2
    // must be answered with a release whose kind is "1" rather than with data.
    transport.SendDialog("127.0.0.1", holder_port, share::BuildGetFileInfo(id, ask.account, ask.path),
                         transport.NewSerial().alsh, false);
    const auto answer = other.WaitPush(share::kCodeFileInfo, 5s);
    ASSERT_TRUE(answer) << ask.name;
    EXPECT_EQ(answer->record.Text(share::kTagFileInfo), "FileNoExists") << ask.name;
    transport.SendDialog("127.0.0.1", holder_port, share::BuildGetBlocks(id, {0, 1, 2}, ask.account, ask.path),
                         transport.NewSerial().alsh, false);
    const auto refusal = other.WaitPush(share::kCodeRelease, 5s);
    ASSERT_TRUE(refusal) << ask.name;
    EXPECT_EQ(refusal->record.Text(share::kTagKind), "1") << ask.name;
  }

  // The offer runs out unanswered: not a block went anywhere.
  EXPECT_EQ(offer->Wait(30s), 1) << offer->Output();
  EXPECT_NE(offer->Output().find("the offer expired: " + b + " did not download the file"), std::string::npos)
      << offer->Output();
  EXPECT_EQ(offer->Output().find("sent "), std::string::npos);
  EXPECT_EQ(friend_b.Datagrams(), 0);
  EXPECT_EQ(other.Datagrams(), 0);
}

TEST_F(CliOffer, FilesOfTwoGibibytesAndUnknownFriendsAreRefusedUpFront) {
  const std::filesystem::path big = dir / "big.bin";
  WriteFileBytes(big, "");
  // resize_file extends the empty file without writing, so exactly 2*1024*1024*1024 bytes need no
  // real disk space. The size check still refuses it with exit 2 before any request.
  std::filesystem::resize_file(big, 2ULL * 1024 * 1024 * 1024);  // sparse
  const ProcessRun too_big = RunProcess(CORVANE_CLI_BINARY, Args(a, {"offer", b, big.string()}));
  EXPECT_EQ(too_big.exit_code, 2);
  EXPECT_NE(too_big.err.find("2 GiB or larger"), std::string::npos) << too_big.err;

  WriteFileBytes(dir / "small.bin", "x");
  // c was never added, so the offer exits 1 with "not in the friend list". Beta is a friend but
  // nobody is logged in as beta, so that offer exits 1 with "is offline".
  const ProcessRun stranger = RunProcess(CORVANE_CLI_BINARY, Args(a, {"offer", c, (dir / "small.bin").string()}));
  EXPECT_EQ(stranger.exit_code, 1);
  EXPECT_NE(stranger.err.find("not in the friend list"), std::string::npos) << stranger.err;
  const ProcessRun offline = RunProcess(CORVANE_CLI_BINARY, Args(a, {"offer", b, (dir / "small.bin").string()}));
  EXPECT_EQ(offline.exit_code, 1);
  EXPECT_NE(offline.err.find(b + " is offline"), std::string::npos) << offline.err;
}

}  // namespace
}  // namespace corvane::testing
