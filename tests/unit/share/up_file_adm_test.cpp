/*
 * Tests for TUpFileAdm, which serves 1024-byte blocks of shared files to requesting accounts, one
 * account per file, within a limit on how many files are open at once. The fixture builds it with
 * a clock that reads now_, which tests move by hand, and with hooks: get_file_dir resolves an id
 * through index_, down_statu records (status, value) pairs, and diagnostic collects texts. Share
 * writes a patterned file, registers its id in index_ and returns the id, so a test must share a
 * file before serving it. Further tests cover file-info answers, case-blind digest lookup, and
 * idle removal both called directly and on a background thread.
 */
#include "share/up_file_adm.h"

#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <string>
#include <vector>

#include "share/file_id.h"
#include "support_temp_dir.h"

namespace corvane::share {
namespace {

using corvane::testing::TempDir;
using corvane::testing::WriteFileBytes;

// Byte i is seed + (i * 7 % 251), truncated to char; for example, seed 'a' (97) gives 97 at i = 0
// and 104 at i = 1. Tests call it again with the same arguments to rebuild the expected bytes.
std::string Pattern(std::size_t size, char seed) {
  std::string bytes(size, '\0');
  for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>(seed + i * 7 % 251);
  return bytes;
}

class UpFileAdmTest : public ::testing::Test {
 protected:
  UpFileAdmTest()
      : uploads_(
            [this] { return now_.load(); },
            {.get_file_dir =
                 [this](const std::string& id) { return index_.contains(id) ? index_[id] : ""; },
             .down_statu =
                 [this](int status, std::int32_t value) {
                   statuses_.push_back({status, value});
                 },
             .diagnostic = [this](const std::string& text) { diagnostics_.push_back(text); }}) {}

  std::string Share(const std::string& name, std::size_t size, char seed = 'a') {
    const auto path = dir_ / name;
    WriteFileBytes(path, Pattern(size, seed));
    const std::string id = MakeFileID(name, size);
    index_[id] = path.string();
    return id;
  }

  TempDir dir_;
  // Times are in milliseconds. The clock is atomic because the idle-check thread reads it while
  // the test moves it.
  std::atomic<std::int64_t> now_{100000};
  std::map<std::string, std::string> index_;
  std::vector<std::pair<int, std::int32_t>> statuses_;
  std::vector<std::string> diagnostics_;
  // Declared last, uploads_ is built after, and destroyed before, the members its hooks capture.
  TUpFileAdm uploads_;
};

TEST_F(UpFileAdmTest, ServesWholeBlocksAndTheShortLastOne) {
  // 2500 bytes is 1024 + 1024 + 452, so block 2 holds the short 452-byte tail and block 3 lies
  // past the end.
  const std::string id = Share("a.mp3", 2500);
  const std::string file = Pattern(2500, 'a');
  auto served = uploads_.ServeBlock(7, id, "", 0);
  ASSERT_TRUE(served.bytes);
  EXPECT_EQ(served.uploads, 1);  // no entries yet counts as one
  EXPECT_EQ(*served.bytes, file.substr(0, 1024));
  EXPECT_EQ(*uploads_.ServeBlock(7, id, "", 1).bytes, file.substr(1024, 1024));
  EXPECT_EQ(*uploads_.ServeBlock(7, id, "", 2).bytes, file.substr(2048));
  EXPECT_FALSE(uploads_.ServeBlock(7, id, "", 3).bytes);
  EXPECT_EQ(uploads_.UploadCount(), 1u);
  // 2500 bytes is shown as 2.44K for both sent and size; the bool argument changes only the last
  // item ("0" or "2.44K").
  const std::string status = uploads_.UploadStatus(true);
  EXPECT_EQ(status, "\x06" + id +
                        "\x05"
                        "a.mp3\x05"
                        "7\x05"
                        "2.44K/2.44K\x05"
                        "0");
  EXPECT_EQ(uploads_.UploadStatus(false), "\x06" + id +
                                              "\x05"
                                              "a.mp3\x05"
                                              "7\x05"
                                              "2.44K/2.44K\x05"
                                              "2.44K");
}

TEST_F(UpFileAdmTest, OneDownloaderPerFileUntilReleased) {
  const std::string id = Share("a.mp3", 3000);
  ASSERT_TRUE(uploads_.ServeBlock(7, id, "", 0).bytes);
  // While account 7 holds the file, account 8 is refused, and 8 cannot release an upload that 7
  // holds.
  EXPECT_FALSE(uploads_.ServeBlock(8, id, "", 0).bytes);
  EXPECT_FALSE(uploads_.ReleaseUpload(id, 8));
  EXPECT_TRUE(uploads_.ReleaseUpload(id, 7));
  ASSERT_EQ(statuses_.size(), 1u);
  // Releasing reports status 2 with 1024, the one block served to account 7; after that, account 8
  // can take the file at any block.
  EXPECT_EQ(statuses_[0], (std::pair<int, std::int32_t>{2, 1024}));
  EXPECT_TRUE(uploads_.ServeBlock(8, id, "", 1).bytes);
}

TEST_F(UpFileAdmTest, ChannelLimitRefusesAThirdFileAndAnswersMaxSend) {
  const std::string a = Share("a.mp3", 100), b = Share("b.mp3", 200), c = Share("c.mp3", 300);
  // While nothing is open, the file-info answer is the file's digest.
  EXPECT_EQ(uploads_.FileInfoAnswer(c, ""), FileDigest(dir_ / "c.mp3"));
  ASSERT_TRUE(uploads_.ServeBlock(1, a, "", 0).bytes);
  ASSERT_TRUE(uploads_.ServeBlock(2, b, "", 0).bytes);
  const auto third = uploads_.ServeBlock(3, c, "", 0);
  EXPECT_FALSE(third.bytes);
  // With the default limit, two open files fill the channels; the refusal still reports 2 uploads,
  // and the file-info answer turns to "MaxSend".
  EXPECT_EQ(third.uploads, 2);
  EXPECT_EQ(uploads_.FileInfoAnswer(c, ""), "MaxSend");
  uploads_.SetChannelLimit(3);
  EXPECT_EQ(uploads_.FileInfoAnswer(c, ""), FileDigest(dir_ / "c.mp3"));
  // After raising the limit to 3, the third file is served, and it reports the 2 entries that were
  // there before it.
  EXPECT_EQ(uploads_.ServeBlock(3, c, "", 0).uploads, 2);
  EXPECT_EQ(uploads_.UploadCount(), 3u);
}

TEST_F(UpFileAdmTest, MissingFilesAndUnknownIdsServeNothing) {
  EXPECT_FALSE(uploads_
                   .ServeBlock(1,
                               "nothing\x03"
                               "5",
                               "", 0)
                   .bytes);
  EXPECT_EQ(uploads_.FileInfoAnswer("nothing\x03"
                                    "5",
                                    ""),
            "FileNoExists");
  // A non-empty second argument is used as the path; when it does not exist, the answer is
  // "FileNoExists".
  EXPECT_EQ(uploads_.FileInfoAnswer("x\x03"
                                    "1",
                                    (dir_ / "missing").string()),
            "FileNoExists");
  const std::string empty = Share("empty.mp3", 0);
  EXPECT_EQ(uploads_.FileInfoAnswer(empty, ""),
            "FileNoExists");  // an empty file has no digest
  ASSERT_FALSE(diagnostics_.empty());
  // rfind with position 0 checks that the first diagnostic starts with this text.
  EXPECT_EQ(diagnostics_.front().rfind("Error 711 出错,用户:1 文件不存在 - ", 0), 0u);
}

TEST_F(UpFileAdmTest, AVanishedFileServesNothingMore) {
  const std::string id = Share("a.mp3", 5000);
  ASSERT_TRUE(uploads_.ServeBlock(1, id, "", 0).bytes);
  std::filesystem::remove(dir_ / "a.mp3");
  // Blocks already served do not keep the entry alive: once the file is removed, the next block
  // fails.
  EXPECT_FALSE(uploads_.ServeBlock(1, id, "", 1).bytes);
}

TEST_F(UpFileAdmTest, TheSamePathCannotBeOpenedByASecondEntry) {
  const std::string id = Share("a.mp3", 5000);
  ASSERT_TRUE(uploads_.ServeBlock(1, id, "", 0).bytes);
  const std::string other_id = MakeFileID("copy.mp3", 5000);
  index_[other_id] = (dir_ / "a.mp3").string();
  // Two ids that resolve to one path cannot both be open; the second is refused, and the count
  // stays at 1.
  EXPECT_FALSE(uploads_.ServeBlock(2, other_id, "", 0).bytes);
  EXPECT_EQ(uploads_.UploadCount(), 1u);
}

TEST_F(UpFileAdmTest, DigestOfAServedPathIsFoundWithoutRegardToCase) {
  const std::string id = Share("Mixed.MP3", 40000);
  ASSERT_TRUE(uploads_.ServeBlock(1, id, "", 0).bytes);
  std::string upper = (dir_ / "MIXED.mp3").string();
  const std::string expected = FileDigest(dir_ / "Mixed.MP3");
  EXPECT_EQ(uploads_.DigestForPath((dir_ / "mixed.mp3").string()), expected);
  // A path that is not being served gives an empty digest.
  EXPECT_EQ(uploads_.DigestForPath((dir_ / "other.mp3").string()), "");
}

TEST_F(UpFileAdmTest, SilentDownloadersAreRemovedByTheIdleCheck) {
  const std::string a = Share("a.mp3", 3 * 1048576);
  const std::string b = Share("b.mp3", 100);
  // 2048 blocks of 1024 bytes is 2 MiB of the 3 MiB file, which is why the status value divided by
  // 1048576 is 2.
  for (std::uint64_t block = 0; block < 2048; ++block)
    ASSERT_TRUE(uploads_.ServeBlock(1, a, "", block).bytes);
  now_ += 3000;
  ASSERT_TRUE(uploads_.ServeBlock(2, b, "", 0).bytes);
  now_ += 2000;
  // An entry is dropped once it has been silent for 5000 ms: a goes now, b stays at 4999 ms, and b
  // goes at exactly 5000 ms.
  uploads_.RemoveIdle();  // a: 5000 ms silent; b: 2000 ms
  EXPECT_EQ(uploads_.UploadCount(), 1u);
  ASSERT_EQ(statuses_.size(), 1u);
  EXPECT_EQ(statuses_[0].first, 2);
  EXPECT_EQ(statuses_[0].second / 1048576, 2);
  now_ += 2999;  // b: 4999 ms silent, not yet more than the limit
  uploads_.RemoveIdle();
  EXPECT_EQ(uploads_.UploadCount(), 1u);
  now_ += 1;
  uploads_.RemoveIdle();
  EXPECT_EQ(uploads_.UploadCount(), 0u);
}

TEST_F(UpFileAdmTest, TheIdleThreadRunsAndJoins) {
  const std::string a = Share("a.mp3", 100);
  ASSERT_TRUE(uploads_.ServeBlock(1, a, "", 0).bytes);
  now_ += 6000;
  // a has been silent for 6000 ms, so the background check removes it; the loop waits up to 500 ×
  // 5 ms = 2.5 s for that.
  uploads_.StartIdleCheck(10, TUpFileAdm::kIdleLimitMs);
  for (int i = 0; i < 500 && uploads_.UploadCount() > 0; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  // StopIdleCheck joins the thread before the count is checked.
  uploads_.StopIdleCheck();
  EXPECT_EQ(uploads_.UploadCount(), 0u);
}

}  // namespace
}  // namespace corvane::share
