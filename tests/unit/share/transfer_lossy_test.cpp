// Whole peers talking through a lossy relay: every download must still end
// byte-identical (the digest samples the file, so every byte is compared).
#include <gtest/gtest.h>

#include <chrono>
#include <random>
#include <thread>

#include "support_lossy_udp_relay.h"
#include "support_temp_dir.h"
#include "support_transfer_peer.h"

namespace corvane::share {
namespace {

using corvane::testing::LossyUdpRelay;
using corvane::testing::ReadFileBytes;
using corvane::testing::TempDir;
using corvane::testing::TransferPeer;
using corvane::testing::WriteFileBytes;
using namespace std::chrono_literals;

struct LossCase {
  const char* name;
  LossyUdpRelay::Settings settings;
  bool blackout = false;  // 2 s of silence once a third has arrived
};

class TransferLossyTest : public ::testing::TestWithParam<LossCase> {};

TEST_P(TransferLossyTest, DownloadCompletesByteIdentical) {
  const LossCase& c = GetParam();
  TempDir dir;
  // The fixed seed 7 makes the random content the same on every run and for every case, so a
  // failing case can be repeated exactly.
  std::mt19937 random(7);
  // 400 * 1024 + 321 = 409921 bytes, which leaves a partial tail past the last whole kilobyte.
  std::string content(400 * 1024 + 321, '\0');
  for (char& byte : content) byte = static_cast<char>(random());
  WriteFileBytes(dir / "holder" / "shared" / "take.bin", content);

  TransferPeer holder(31, dir / "holder");
  holder.Transfer().SetBandwidth(100000);
  const std::string id = holder.Share(dir / "holder" / "shared" / "take.bin");
  // The relay forwards to the holder's port, and the downloader is given only the relay's port, so
  // every packet between the two peers passes through the relay's settings.
  LossyUdpRelay relay(static_cast<std::uint16_t>(holder.Port()), c.settings);
  TransferPeer downloader(32, dir / "downloader");
  // A source lost on the way is found again at the same (relayed) address.
  downloader.SetFriend(31, "127.0.0.1", relay.Port(), false);
  const std::string destination = (dir / "downloader" / "take.bin").string();
  ASSERT_TRUE(downloader.Transfer().AddDownload(id, destination, "", DownType::kNormal, true, 31,
                                                "", content.size()));
  ASSERT_TRUE(downloader.Transfer().AddSource(id, 31, false, 0, relay.Port(), "127.0.0.1"));

  bool blacked_out = !c.blackout;
  const auto end = std::chrono::steady_clock::now() + 90s;
  while (downloader.FinishedDownloads().empty() && std::chrono::steady_clock::now() < end) {
    if (!blacked_out) {
      const auto progress = downloader.Transfer().GetDownloadProgress(id);
      // With 409921 bytes, content.size() / 3 is 136640, so the 2 s blackout starts once more than
      // 136640 bytes have arrived, and only once.
      if (progress && progress->bytes_received > static_cast<std::int64_t>(content.size() / 3)) {
        relay.StartBlackout(2000ms);
        blacked_out = true;
      }
    }
    std::this_thread::sleep_for(20ms);
  }
  ASSERT_EQ(downloader.FinishedDownloads().size(), 1u) << c.name;
  EXPECT_TRUE(blacked_out);
  const std::string arrived = ReadFileBytes(destination);
  ASSERT_EQ(arrived.size(), content.size());
  EXPECT_TRUE(arrived == content) << c.name;
  const auto counts = relay.GetCounts();
  // Each counter is compared as a bool against whether the case turned that effect on; for
  // example, "reorder" expects some reordered packets but no drops and no duplicates. A blackout
  // alone must count as drops.
  EXPECT_EQ(counts.dropped > 0, c.settings.loss > 0 || c.blackout);
  EXPECT_EQ(counts.duplicated > 0, c.settings.duplicate > 0);
  EXPECT_EQ(counts.reordered > 0, c.settings.reorder > 0);
}

// Only loss is set; the designated initializer leaves every other setting at its default.
LossyUdpRelay::Settings Loss(double loss) { return {.loss = loss}; }

// The lambda makes each case's name the test suffix, for example
// Network/TransferLossyTest.DownloadCompletesByteIdentical/loss5; "everything" combines every
// effect with seed 3 and a blackout.
INSTANTIATE_TEST_SUITE_P(
    Network, TransferLossyTest,
    ::testing::Values(LossCase{"loss5", Loss(0.05)}, LossCase{"loss30", Loss(0.30)},
                      LossCase{"reorder", {.reorder = 0.2, .reorder_ms = 30}},
                      LossCase{"duplicates5", {.duplicate = 0.05}},
                      LossCase{"delay50jitter", {.delay_ms = 50, .jitter_ms = 20}},
                      LossCase{"blackout2s", {}, true},
                      LossCase{"everything",
                               {.loss = 0.05,
                                .duplicate = 0.05,
                                .reorder = 0.1,
                                .delay_ms = 50,
                                .jitter_ms = 20,
                                .seed = 3},
                               true}),
    [](const ::testing::TestParamInfo<LossCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace corvane::share
