// The holder's side of the transfer component: answers to codes 36, 28 and 35
// as they leave through the component's events.
#include <gtest/gtest.h>

#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <optional>

#include "net/command_record.h"
#include "share/file_id.h"
#include "share/peer_messages.h"
#include "share/tcp_trans_file.h"
#include "support_temp_dir.h"

namespace corvane::share {
namespace {

using corvane::testing::TempDir;
using corvane::testing::WriteFileBytes;

// The port that every simulated requester dialog comes from.
constexpr int kPort = 7100;

// Only a.mp3 and b.mp3 are listed in shared_. secret.txt sits outside the shares and can be served
// only through an Offered() entry.
class TransFileHolderTest : public ::testing::Test {
 protected:
  TransFileHolderTest() {
    WriteFileBytes(dir_ / "shared" / "a.mp3", std::string(5000, 'a'));
    WriteFileBytes(dir_ / "shared" / "b.mp3", std::string(3000, 'b'));
    WriteFileBytes(dir_ / "private" / "secret.txt", std::string(2000, 's'));
    shared_[MakeFileID("a.mp3", 5000)] = (dir_ / "shared" / "a.mp3").string();
    shared_[MakeFileID("b.mp3", 3000)] = (dir_ / "shared" / "b.mp3").string();
    holder_ = MakeHolder();
  }

  // A fresh holder (own account 42, two channels) reporting into this fixture.
  std::unique_ptr<TTCPTransFile> MakeHolder() {
    TTCPTransFile::Events events;
    // Maps a FileID to its shared path; an unknown id yields an empty path.
    events.on_get_file_dir = [this](const std::string& id) {
      return shared_.contains(id) ? shared_[id] : "";
    };
    // The holder's replies never wait for an answer. Each one is parsed back into a PeerMessage so
    // tests can check the code, kind and info.
    events.on_udp_request_dlg = [this](const std::string& host, int port,
                                       const std::string& payload, bool wait, const std::string&,
                                       int) {
      EXPECT_FALSE(wait);
      std::lock_guard guard(lock_);
      dialogs_.push_back({host, port, *ParsePeerMessage(payload)});
      return std::string();
    };
    events.on_udp_send_data = [this](const std::string&, int port, const std::string& data) {
      std::lock_guard guard(lock_);
      // The raw bytes go into a std::list because push_back there never moves earlier elements, so
      // each parsed BlockDatagram's data keeps pointing at live bytes.
      block_bytes_.push_back(data);
      blocks_.push_back({port, *ParseBlockDatagram(block_bytes_.back())});
    };
    TTCPTransFile::Seams seams;
    seams.is_known_peer = [](std::int64_t account, const std::string& ip, int) {
      return account == 7 && ip == "10.0.0.7";
    };
    auto holder = std::make_unique<TTCPTransFile>(std::move(events), std::move(seams),
                                                  TTCPTransFile::Timing{}, MsClock{});
    // Account 42 appears in every reply and block; two upload channels set the point at which
    // "MaxSend" is answered.
    holder->SetOwnAccount(42);
    holder->SetUploadChannels(2);
    return holder;
  }

  struct Dialog {
    std::string host;
    int port;
    PeerMessage message;
  };

  // Simulates one incoming dialog from host at kPort and returns the holder's outcome.
  TTCPTransFile::DialogOutcome Send(const std::string& record,
                                    const std::string& host = "10.0.0.7") {
    return holder_->HandlePeerDialog(record, host, kPort);
  }
  TempDir dir_;
  std::map<std::string, std::string> shared_;
  std::mutex lock_;
  std::vector<Dialog> dialogs_;
  std::vector<std::pair<int, BlockDatagram>> blocks_;
  std::list<std::string> block_bytes_;  // what each BlockDatagram's data points into
  std::unique_ptr<TTCPTransFile> holder_;
};

TEST_F(TransFileHolderTest, InformationRequestsAreAnsweredWithTheDigestOrWhyNot) {
  const std::string a = MakeFileID("a.mp3", 5000);
  auto outcome = Send(BuildGetFileInfo(a, 7, ""));
  EXPECT_TRUE(outcome.handled);
  EXPECT_EQ(outcome.reply_code, net::kReplyOk);
  ASSERT_EQ(dialogs_.size(), 1u);
  EXPECT_EQ(dialogs_[0].host, "10.0.0.7");
  EXPECT_EQ(dialogs_[0].port, kPort);
  EXPECT_EQ(dialogs_[0].message.code, kCodeFileInfo);
  EXPECT_EQ(dialogs_[0].message.file_id, a);
  EXPECT_EQ(dialogs_[0].message.account, 42);
  // The info field is the digest of the file on disk.
  EXPECT_EQ(dialogs_[0].message.info, FileDigest(dir_ / "shared" / "a.mp3"));

  Send(BuildGetFileInfo(MakeFileID("none.mp3", 1), 7, ""));
  EXPECT_EQ(dialogs_.back().message.info, "FileNoExists");
  // The channel limit reached: "MaxSend".
  Send(BuildGetFileInfo(MakeFileID("b.mp3", 3000), 8, ""));
  // Uploads start with block requests: after 7 fetches from a and 8 from b, both channels are
  // busy, so 9's information request is refused.
  Send(BuildGetBlocks(a, {0}, 7, ""));
  Send(BuildGetBlocks(MakeFileID("b.mp3", 3000), {0}, 8, ""));
  Send(BuildGetFileInfo(a, 9, ""));
  EXPECT_EQ(dialogs_.back().message.info, "MaxSend");
}

TEST_F(TransFileHolderTest, BlockRequestsServeNumbersAndSkipTheRest) {
  const std::string a = MakeFileID("a.mp3", 5000);
  // With bandwidth 40, each block carries a pacing of 250 ms (checked below).
  holder_->SetBandwidth(40);
  Send(BuildGetFileInfo(a, 7, ""));
  dialogs_.clear();
  // The list "3,x,4" mixes numbers with a word. The word is skipped, so the reply is kReplyFail,
  // yet blocks 3 and 4 are still sent.
  const auto outcome = Send(net::RecordBuilder(kCodeGetBlocks)
                                .Add(kTagFileId, a)
                                .Add(kTagBlocks, "3,x,4")
                                .AddNumber(kTagAccount, 7)
                                .Take());
  EXPECT_TRUE(outcome.handled);
  EXPECT_EQ(outcome.reply_code, net::kReplyFail);
  ASSERT_EQ(blocks_.size(), 2u);
  EXPECT_EQ(blocks_[0].second.block, 3u);
  EXPECT_EQ(blocks_[0].second.data.size(), 1024u);
  EXPECT_EQ(blocks_[0].second.pacing_ms, 250);
  EXPECT_EQ(blocks_[0].second.account, 42);
  EXPECT_EQ(blocks_[1].second.block, 4u);
  // Blocks are 1024 bytes: block 4 starts at offset 4096, so only 904 of a's 5000 bytes remain.
  EXPECT_EQ(blocks_[1].second.data.size(), 5000u - 4096u);
  EXPECT_TRUE(dialogs_.empty());
  // Block 5 is outside the file: the requester is told to drop this holder.
  Send(BuildGetBlocks(a, {0, 5, 1}, 7, ""));
  EXPECT_EQ(blocks_.size(), 3u);
  ASSERT_EQ(dialogs_.size(), 1u);
  EXPECT_EQ(dialogs_[0].message.code, kCodeRelease);
  EXPECT_EQ(dialogs_[0].message.kind, "1");
}

TEST_F(TransFileHolderTest, ASecondDownloaderWaitsUntilTheFirstReleases) {
  const std::string a = MakeFileID("a.mp3", 5000);
  Send(BuildGetFileInfo(a, 7, ""));
  // The second requester, account 8, comes from its own address.
  Send(BuildGetFileInfo(a, 8, ""), "10.0.0.8");
  Send(BuildGetBlocks(a, {0}, 7, ""));
  // While 7 holds the upload of a, 8's block request gets no data, only a release of kind "1".
  Send(BuildGetBlocks(a, {1}, 8, ""), "10.0.0.8");
  ASSERT_EQ(blocks_.size(), 1u);
  EXPECT_EQ(dialogs_.back().message.kind, "1");
  EXPECT_EQ(dialogs_.back().host, "10.0.0.8");
  EXPECT_EQ(Send(BuildRelease(a, 7, false)).reply_code, net::kReplyOk);
  Send(BuildGetBlocks(a, {1}, 8, ""), "10.0.0.8");
  EXPECT_EQ(blocks_.size(), 2u);
  // After 7's release, 8's is the only upload left.
  EXPECT_EQ(holder_->Uploads().UploadCount(), 1u);
}

TEST_F(TransFileHolderTest, OnlyOfferedPathsAreServedToTheirRequester) {
  const std::string secret = (dir_ / "private" / "secret.txt").string();
  const std::string id = MakeFileID("secret.txt", 2000);
  struct Case {
    std::int64_t account;
    const char* host;
    bool offered;
    std::string asked_id;
    std::string asked_path;
    bool served;
  };
  const std::string other = (dir_ / "shared" / "a.mp3").string();
  const Case cases[] = {
      {7, "10.0.0.7", false, id, secret, false},                            // never offered
      {8, "10.0.0.8", true, id, secret, false},                             // offered to 7, asked by 8
      {7, "10.0.0.66", true, id, secret, false},                            // 7's number, not 7's address
      {7, "10.0.0.7", true, id, other, false},                              // another path under the id
      {7, "10.0.0.7", true, MakeFileID("a.mp3", 5000), secret, false},      // the path under another id
      {7, "10.0.0.7", true, id, secret, true},
  };
  for (const Case& c : cases) {
    // An offer binds account 7, its address, the id, the path and the size. The release at the end
    // of each case ends it, so it is added again each time.
    if (c.offered) holder_->Offered().Add({7, {"10.0.0.7"}, id, secret, 2000});
    dialogs_.clear();
    blocks_.clear();
    Send(BuildGetFileInfo(c.asked_id, c.account, c.asked_path), c.host);
    ASSERT_EQ(dialogs_.size(), 1u);
    // Whatever is not served is answered "FileNoExists".
    EXPECT_EQ(dialogs_[0].message.info == "FileNoExists", !c.served) << c.account << c.host;
    Send(BuildGetBlocks(c.asked_id, {0}, c.account, c.asked_path), c.host);
    EXPECT_EQ(blocks_.size(), c.served ? 1u : 0u) << c.account << c.host;
    // The friend's own release clears both the offer and any upload before the next case.
    Send(BuildRelease(id, 7, false));
  }
  // A path outside the shares without field 192 is unknown as well.
  dialogs_.clear();
  Send(BuildGetFileInfo(id, 7, ""));
  EXPECT_EQ(dialogs_[0].message.info, "FileNoExists");
}

TEST_F(TransFileHolderTest, AnOfferEndsWithTheFriendsReleaseAndServesNothingAfter) {
  const std::string secret = (dir_ / "private" / "secret.txt").string();
  const std::string id = MakeFileID("secret.txt", 2000);
  holder_->Offered().Add({7, {"10.0.0.7"}, id, secret, 2000});
  Send(BuildGetFileInfo(id, 7, secret));
  Send(BuildGetBlocks(id, {0, 1}, 7, secret));
  ASSERT_EQ(blocks_.size(), 2u);
  // Blocks 0 and 1 of the 2000-byte file are 1024 and 976 bytes, together 2000.
  EXPECT_EQ(holder_->Offered().ProgressOf(7, id)->bytes_served, 2000u);

  // A release from another address changes nothing; the friend's own ends it.
  Send(BuildRelease(id, 7, false), "10.0.0.66");
  EXPECT_TRUE(holder_->Offered().ProgressOf(7, id)->standing);
  Send(BuildRelease(id, 7, false));
  EXPECT_TRUE(holder_->Offered().ProgressOf(7, id)->released);
  dialogs_.clear();
  blocks_.clear();
  Send(BuildGetFileInfo(id, 7, secret));
  // After the friend's release the offer serves nothing, even to the friend itself.
  EXPECT_EQ(dialogs_.at(0).message.info, "FileNoExists");
  Send(BuildGetBlocks(id, {0}, 7, secret));
  EXPECT_TRUE(blocks_.empty());
}

TEST_F(TransFileHolderTest, BlocksGoOnlyWhereTheDigestExchangeWasCompleted) {
  const std::string a = MakeFileID("a.mp3", 5000);
  const std::string b = MakeFileID("b.mp3", 3000);
  struct Exchange {
    std::string file_id;
    std::int64_t account;
    const char* host;
    int port;
  };
  struct Case {
    const char* name;
    std::optional<Exchange> exchange;
    bool served;
  };
  const Case cases[] = {
      {"no exchange", std::nullopt, false},
      {"exchange from another port", Exchange{a, 7, "10.0.0.7", kPort + 1}, false},
      {"exchange from another host", Exchange{a, 7, "10.0.0.9", kPort}, false},
      {"exchange under another account", Exchange{a, 8, "10.0.0.7", kPort}, false},
      {"exchange for another file", Exchange{b, 7, "10.0.0.7", kPort}, false},
      {"exchange answered FileNoExists", Exchange{MakeFileID("none.mp3", 1), 7, "10.0.0.7", kPort},
       false},
      {"completed exchange", Exchange{a, 7, "10.0.0.7", kPort}, true},
  };
  for (const Case& c : cases) {
    // A fresh holder per case, so no earlier exchange carries over.
    holder_ = MakeHolder();
    if (c.exchange)
      holder_->HandlePeerDialog(BuildGetFileInfo(c.exchange->file_id, c.exchange->account, ""),
                                c.exchange->host, c.exchange->port);
    dialogs_.clear();
    blocks_.clear();
    Send(BuildGetBlocks(a, {0, 1, 2}, 7, ""));
    EXPECT_EQ(blocks_.size(), c.served ? 3u : 0u) << c.name;
    if (!c.served) {
      ASSERT_EQ(dialogs_.size(), 1u) << c.name;
      EXPECT_EQ(dialogs_[0].message.code, kCodeRelease) << c.name;
      EXPECT_EQ(dialogs_[0].message.kind, "1") << c.name;
    }
  }
}

TEST_F(TransFileHolderTest, AnotherAccountsUploadCanNeitherBeReadNorReleased) {
  const std::string secret = (dir_ / "private" / "secret.txt").string();
  const std::string id = MakeFileID("secret.txt", 2000);
  holder_->Offered().Add({7, {"10.0.0.7"}, id, secret, 2000});
  Send(BuildGetFileInfo(id, 7, secret));
  Send(BuildGetBlocks(id, {0}, 7, secret));
  ASSERT_EQ(blocks_.size(), 1u);
  ASSERT_EQ(holder_->Uploads().UploadCount(), 1u);

  // Someone else names account 7 without a path: the entry bound to 7 would
  // serve it, but this address never completed an exchange as 7.
  const char* other = "10.0.0.66";
  // Without a path, the offered entry bound to account 7 would match, but this address never
  // completed an exchange as 7.
  Send(BuildGetFileInfo(id, 7, ""), other);
  EXPECT_EQ(dialogs_.back().message.info, "FileNoExists");
  Send(BuildGetBlocks(id, {0, 1}, 7, ""), other);
  EXPECT_EQ(blocks_.size(), 1u) << "no block for the claimed account";
  // The release is acknowledged but changes nothing.
  EXPECT_EQ(Send(BuildRelease(id, 7, false), other).reply_code, net::kReplyOk);
  EXPECT_EQ(holder_->Uploads().UploadCount(), 1u) << "the claimed account's upload stays";

  // The real requester's upload survived the claimed release and keeps being served.
  Send(BuildGetBlocks(id, {1}, 7, ""));
  EXPECT_EQ(blocks_.size(), 2u) << "the real requester goes on";
}

TEST_F(TransFileHolderTest, OtherCodesAreNotTransferMessages) {
  // A record of another code, and an empty record, are left unhandled for other handlers.
  EXPECT_FALSE(Send(net::RecordBuilder(12).Take()).handled);
  EXPECT_FALSE(Send("").handled);
}

TEST(TransFileSettingsTest, SourceLimitFollowsThePoints) {
  // Fewer than 500 points (even negative ones) give one source. Steps at 500, 2000, 4000 and 10000
  // raise the limit to 2, 3, 4 and 5.
  const std::pair<std::int64_t, int> cases[] = {{-5, 1},   {0, 1},    {499, 1},  {500, 2},
                                                {1999, 2}, {2000, 3}, {3999, 3}, {4000, 4},
                                                {9999, 4}, {10000, 5}};
  for (const auto& [points, limit] : cases)
    EXPECT_EQ(TTCPTransFile::SourceLimitFromPoints(points), limit) << points;
}

}  // namespace
}  // namespace corvane::share
