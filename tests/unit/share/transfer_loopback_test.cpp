// Whole peers on loopback: real transports, real files, real threads.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <random>
#include <thread>

#include "net/xtcp_udp.h"
#include "share/file_id.h"
#include "share/peer_messages.h"
#include "support_temp_dir.h"
#include "support_transfer_peer.h"

namespace corvane::share {
namespace {

using corvane::testing::ReadFileBytes;
using corvane::testing::TempDir;
using corvane::testing::TransferPeer;
using corvane::testing::WriteFileBytes;
using namespace std::chrono_literals;

// A fixed seed gives the same content on every run; each mt19937 output is truncated to one char.
std::string RandomBytes(std::size_t size, unsigned seed) {
  std::mt19937 random(seed);
  std::string bytes(size, '\0');
  for (char& byte : bytes) byte = static_cast<char>(random());
  return bytes;
}

// Waits up to `limit` for the peer to report a finished download.
bool WaitFinished(TransferPeer& peer, std::size_t count, std::chrono::milliseconds limit) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < end) {
    // Returns as soon as at least count downloads have finished.
    if (peer.FinishedDownloads().size() >= count) return true;
    std::this_thread::sleep_for(20ms);
  }
  return false;
}

class TransferLoopbackTest : public ::testing::Test {
 protected:
  // A holder serving `content` as `name`; its FileID.
  std::string Serve(TransferPeer& holder, const std::string& name, const std::string& content) {
    const auto path = holder.Folder() / "shared" / name;
    WriteFileBytes(path, content);
    holder.Transfer().SetBandwidth(100000);
    return holder.Share(path);
  }

  TempDir dir_;
};

TEST_F(TransferLoopbackTest, OneSourceDeliversTheFileByteForByte) {
  // 77 bytes past 300 KiB, so the last block is partial.
  const std::string content = RandomBytes(300 * 1024 + 77, 1);
  TransferPeer holder(501, dir_ / "holder");
  TransferPeer downloader(502, dir_ / "downloader");
  const std::string id = Serve(holder, "song.bin", content);
  const std::string destination = (dir_ / "downloader" / "music" / "song.bin").string();

  ASSERT_TRUE(downloader.Transfer().AddDownload(id, destination, "", DownType::kNormal, true, 501,
                                                "", content.size()));
  ASSERT_TRUE(downloader.Transfer().AddSource(id, 501, true, 0, holder.Port(), "127.0.0.1"));
  ASSERT_TRUE(WaitFinished(downloader, 1, 20s));
  EXPECT_EQ(ReadFileBytes(destination), content);
  const auto finished = downloader.FinishedDownloads();
  EXPECT_EQ(finished[0].destination, destination);
  EXPECT_EQ(finished[0].size, static_cast<std::int64_t>(content.size()));
  // The delivered list begins with the holder's account followed by the \x01 separator.
  EXPECT_EQ(finished[0].delivered.rfind("501\x01", 0), 0u);
  // The partial work file is gone once the download is finalised.
  EXPECT_FALSE(std::filesystem::exists(dir_ / "downloader" / "work" / "TempDown" / "song.bin.pnd"));
  // One history line (GBK on disk) naming the destination.
  const std::string history = ReadFileBytes(dir_ / "downloader" / "program" / "DownHistory.txt");
  EXPECT_NE(history.find(destination), std::string::npos);
  EXPECT_EQ(std::count(history.begin(), history.end(), '\n'), 1);
  // A finished download no longer reports progress.
  EXPECT_FALSE(downloader.Transfer().GetDownloadProgress(id));
  // The release at completion frees the holder's entry at once.
  for (int i = 0; i < 100 && holder.Transfer().Uploads().UploadCount() > 0; ++i)
    std::this_thread::sleep_for(10ms);
  // Polled for up to one second above, the holder's upload count must now be zero.
  EXPECT_EQ(holder.Transfer().Uploads().UploadCount(), 0u);
}

TEST_F(TransferLoopbackTest, FiveSourcesShareOneDownload) {
  // Five bytes past 2 MiB. Every holder writes the same name and content, so all five share one
  // FileID.
  const std::string content = RandomBytes(2 * 1024 * 1024 + 5, 2);
  std::vector<std::unique_ptr<TransferPeer>> holders;
  std::string id;
  for (int i = 0; i < 5; ++i) {
    holders.push_back(
        std::make_unique<TransferPeer>(600 + i, dir_ / ("holder" + std::to_string(i))));
    id = Serve(*holders.back(), "big.bin", content);
  }
  TransferPeer downloader(700, dir_ / "downloader");
  downloader.Transfer().SetSourceLimit(5);
  const std::string destination = (dir_ / "downloader" / "big.bin").string();
  ASSERT_TRUE(downloader.Transfer().AddDownload(id, destination, "", DownType::kNormal, true, 600,
                                                "", content.size()));
  for (int i = 0; i < 5; ++i)
    ASSERT_TRUE(
        downloader.Transfer().AddSource(id, 600 + i, true, 0, holders[i]->Port(), "127.0.0.1"));
  // A sixth source exceeds the limit of 5 and is refused.
  EXPECT_FALSE(
      downloader.Transfer().AddSource(id, 999, true, 0, 1, "127.0.0.1"));  // the source limit
  ASSERT_TRUE(WaitFinished(downloader, 1, 30s));
  EXPECT_EQ(ReadFileBytes(destination), content);
  int delivering = 0;
  const std::string delivered = downloader.FinishedDownloads()[0].delivered;
  for (int i = 0; i < 5; ++i)
    if (delivered.find(std::to_string(600 + i) + "\x01") != std::string::npos) ++delivering;
  // Timing decides how the blocks are split, so only two or more delivering sources are required,
  // not all five.
  EXPECT_GE(delivering, 2);
}

TEST_F(TransferLoopbackTest, AVanishingSourceIsDroppedAndTheOtherFinishes) {
  const std::string content = RandomBytes(1024 * 1024, 3);
  TransferPeer steady(801, dir_ / "steady");
  TransferPeer leaving(802, dir_ / "leaving");
  const std::string id = Serve(steady, "a.bin", content);
  Serve(leaving, "a.bin", content);
  steady.Transfer().SetBandwidth(400);  // 25 ms pacing: the leaving one is not done first
  TransferPeer downloader(800, dir_ / "downloader");
  downloader.Transfer().SetSourceLimit(2);
  const std::string destination = (dir_ / "downloader" / "a.bin").string();
  ASSERT_TRUE(downloader.Transfer().AddDownload(id, destination, "", DownType::kNormal, true, 801,
                                                "", content.size()));
  // The source that will vanish is added first.
  ASSERT_TRUE(downloader.Transfer().AddSource(id, 802, false, 0, leaving.Port(), "127.0.0.1"));
  ASSERT_TRUE(downloader.Transfer().AddSource(id, 801, false, 0, steady.Port(), "127.0.0.1"));
  downloader.SetFriend(801, "127.0.0.1", steady.Port(), false);
  // Waits up to about 2 s, until more than 200 KiB have arrived or the download stops reporting
  // progress.
  for (int i = 0; i < 200; ++i) {
    const auto progress = downloader.Transfer().GetDownloadProgress(id);
    if (!progress || progress->bytes_received > 200 * 1024) break;
    std::this_thread::sleep_for(10ms);
  }
  // The leaving source goes silent mid-download; the downloader has to drop it and finish from the
  // steady one.
  leaving.Stop();
  ASSERT_TRUE(WaitFinished(downloader, 1, 40s));
  EXPECT_EQ(ReadFileBytes(destination), content);
  // Only the steady source delivered after the other went silent; both
  // delivered.
  const std::string delivered = downloader.FinishedDownloads()[0].delivered;
  EXPECT_NE(delivered.find("801\x01"), std::string::npos);
  EXPECT_NE(delivered.find("802\x01"), std::string::npos);
}

// A holder that announces the right digest and serves wrong bytes until the
// downloader lets it go once; afterwards it serves the file as it is.
class LyingHolder {
 public:
  LyingHolder(std::int64_t account, std::string good, std::string bad)
      : account_(account), good_(std::move(good)), bad_(std::move(bad)) {
    // Port 0 leaves the choice of port to the system; Port() reports the one chosen.
    transport_.SetPort(0);
    transport_.SetWorkEventThd(2);
    transport_.SetOnExecAStrCMD([this](const net::Bytes&, const net::Bytes& msg,
                                       const net::TMySocketHandle& from, bool& auto_reply,
                                       net::Bytes&) {
      // Nothing is auto-replied: each answer goes out as a separate request or raw datagram.
      auto_reply = false;
      const auto message = ParsePeerMessage(msg);
      if (!message) return;
      if (message->code == kCodeGetFileInfo) {
        transport_.Request(from.peer_ip, from.peer_port, 0, false, "", false,
                           BuildFileInfo(message->file_id, account_, digest_));
      } else if (message->code == kCodeRelease) {
        ++releases_;
      } else if (message->code == kCodeGetBlocks) {
        // Bad bytes until the first release arrives, then the good ones.
        const std::string& content = releases_ == 0 ? bad_ : good_;
        for (const std::uint64_t block : message->blocks) {
          const std::size_t offset = block * kBlockSize;
          // Serving stops at the first block past the end of the content.
          if (offset >= content.size()) return;
          transport_.SendRaw(
              from.peer_ip, from.peer_port,
              BuildBlockDatagram(message->file_id, block, account_, 0,
                                 std::string_view(content).substr(offset, kBlockSize)));
        }
      }
    });
    transport_.Open();
    transport_.StartWorkers();
  }
  void SetDigest(std::string digest) { digest_ = std::move(digest); }
  int Port() const { return transport_.Port(); }

 private:
  std::int64_t account_;
  std::string good_, bad_, digest_;
  // Atomic because the two worker threads may handle messages at once.
  std::atomic<int> releases_{0};
  net::TXTcpUDP transport_;
};

// The digest announced is that of the good file, so the first copy, assembled from altered bytes,
// cannot match it.
TEST_F(TransferLoopbackTest, ACorruptFileIsNeverFinalisedAndIsDownloadedAgain) {
  const std::string good = RandomBytes(200 * 1024 + 3, 4);
  std::string bad = good;
  // One flipped byte at offset 0 is enough to change the content.
  bad[0] ^= 0x55;  // inside the first sample
  WriteFileBytes(dir_ / "good.bin", good);
  LyingHolder liar(901, good, bad);
  liar.SetDigest(FileDigest(dir_ / "good.bin"));

  TransferPeer downloader(900, dir_ / "downloader");
  downloader.SetFriend(901, "127.0.0.1", liar.Port(), true);
  const std::string id = MakeFileID("good.bin", good.size());
  const std::string destination = (dir_ / "downloader" / "good.bin").string();
  ASSERT_TRUE(downloader.Transfer().AddDownload(id, destination, "", DownType::kNormal, true, 901,
                                                "", good.size()));
  ASSERT_TRUE(downloader.Transfer().AddSource(id, 901, true, 0, liar.Port(), "127.0.0.1"));
  ASSERT_TRUE(WaitFinished(downloader, 1, 30s));
  EXPECT_EQ(ReadFileBytes(destination), good);
  const auto statuses = downloader.Statuses();
  // At least two status reports: the failed attempt and the final success.
  ASSERT_GE(statuses.size(), 2u);
  EXPECT_EQ(statuses[0].first, 1);  // the corrupt one counted as failed first
  EXPECT_EQ(statuses.back().first, 0);
  // Two history lines: the corrupt file, then the good one.
  const std::string history = ReadFileBytes(dir_ / "downloader" / "program" / "DownHistory.txt");
  EXPECT_EQ(std::count(history.begin(), history.end(), '\n'), 2);
}

}  // namespace
}  // namespace corvane::share
