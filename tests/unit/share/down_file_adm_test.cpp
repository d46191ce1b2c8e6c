// The download list driven tick by tick on a clock the test moves; messages
// it sends are captured, none goes on the network.
#include "share/down_file_adm.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <map>
#include <mutex>

#include <sys/stat.h>

#include "share/file_id.h"
#include "share/peer_messages.h"
#include "support_temp_dir.h"

namespace corvane::share {
namespace {

using corvane::testing::TempDir;
using corvane::testing::WriteFileBytes;

const std::string kHost = "10.0.0.9";
constexpr int kPort = 7000;

struct Sent {
  std::string host;
  int port;
  PeerMessage message;
};

class DownFileAdmTest : public ::testing::Test {
 protected:
  DownFileAdmTest()
      : list_(
            [this] { return now_.load(); },
            {.get_file_id_info = {},
             .get_friend_info = {},
             .offer_source = {},
             .send_dialog =
                 [this](const std::string& host, int port, const std::string& record) {
                   std::lock_guard guard(lock_);
                   sent_.push_back({host, port, *ParsePeerMessage(record)});
                 },
             .down_statu = {},
             .down_finish = {},
             .play_online =
                 [this](const std::string& file_id, const std::string& file, bool continu) {
                   std::lock_guard guard(lock_);
                   plays_.push_back({file_id, file, continu});
                 },
             .history = {},
             .diagnostic =
                 [this](const std::string& text) {
                   std::lock_guard guard(lock_);
                   diagnostics_.push_back(text);
                 }},
            {.register_file = [this](const std::filesystem::path&,
                                     std::uint64_t) { return room_.load(); },
             .queue_write =
                 [this](const std::filesystem::path&, std::string_view bytes,
                        std::uint64_t offset) {
                   std::lock_guard guard(lock_);
                   writes_[offset] = std::string(bytes);
                 },
             .close =
                 [this](const std::filesystem::path& file) {
                   if (on_close_) on_close_(file);
                 }},
            TDownFileAdm::Timing{}) {
    list_.SetWorkFolder(dir_.path());
    list_.SetOwnAccount(1);
  }

  std::vector<Sent> TakeSent() {
    std::lock_guard guard(lock_);
    return std::exchange(sent_, {});
  }
  // Adds a download of `size` bytes with one accepted source of account 2.
  std::string AddAccepted(std::uint64_t size, bool same_lan, const std::string& name = "a.bin") {
    const std::string id = MakeFileID(name, size);
    EXPECT_TRUE(
        list_.AddDownload(id, (dir_ / name).string(), "", DownType::kNormal, true, 2, "", size));
    EXPECT_TRUE(list_.AddSource(id, 2, same_lan, 0, kPort, kHost));
    list_.Tick();  // the file information request
    list_.HandleFileInfo(id, 2, "DIGEST", kHost, kPort);
    TakeSent();
    return id;
  }
  void Block(const std::string& id, std::uint64_t block, std::size_t length, int pacing = 250,
             std::int64_t account = 2, int port = kPort) {
    const std::string data(length, 'b');
    list_.HandleBlock({id, block, account, pacing, data}, kHost, port);
  }

  // A download of `content` (three blocks, 3000 bytes) to `destination` from
  // one source, its temporary file written whole and every block delivered:
  // the ticks that follow hand it over. Returns its temporary file.
  std::filesystem::path DeliverWhole(const std::string& id, const std::string& content,
                                     const std::string& destination) {
    EXPECT_TRUE(list_.AddDownload(id, destination, "", DownType::kNormal, true, 2, "", content.size()));
    EXPECT_TRUE(list_.AddSource(id, 2, false, 0, kPort, kHost));
    list_.Tick();
    const std::filesystem::path temp_file = list_.TempFileNames().front();
    WriteFileBytes(temp_file, content);
    list_.HandleFileInfo(id, 2, FileDigest(temp_file), kHost, kPort);
    for (std::uint64_t block = 0; block < 3; ++block) Block(id, block, block < 2 ? 1024 : 952);
    return temp_file;
  }

  TempDir dir_;
  std::atomic<bool> room_{true};  // whether the disk takes the temporary file
  std::atomic<std::int64_t> now_{1000000};
  // Runs when the list closes a download's temporary file, right before its check.
  std::function<void(const std::filesystem::path&)> on_close_;
  std::mutex lock_;
  std::vector<Sent> sent_;
  std::vector<std::string> diagnostics_;
  std::map<std::uint64_t, std::string> writes_;
  struct Play {
    std::string file_id, file;
    bool continu;
  };
  std::vector<Play> plays_;
  TDownFileAdm list_;
};

TEST_F(DownFileAdmTest, AddingRefusesDuplicatesAndEmptyFiles) {
  const std::string id = MakeFileID("a.bin", 5000);
  EXPECT_FALSE(
      list_.AddDownload(id, (dir_ / "a.bin").string(), "", DownType::kNormal, true, 2, "", 0));
  EXPECT_TRUE(
      list_.AddDownload(id, (dir_ / "a.bin").string(), "", DownType::kNormal, true, 2, "", 5000));
  // The same destination, other case and blanks: nothing added.
  EXPECT_FALSE(list_.AddDownload(MakeFileID("b.bin", 9), "  " + (dir_ / "A.BIN").string() + " ", "",
                                 DownType::kNormal, true, 2, "", 9));
  // The same FileID elsewhere: the existing download stands.
  EXPECT_TRUE(list_.AddDownload(id, (dir_ / "other.bin").string(), "", DownType::kNormal, true, 2,
                                "", 5000));
  EXPECT_EQ(list_.NormalDownloadCount(), 1u);
  EXPECT_EQ(list_.TempFileNames().front(), dir_.path() / "TempDown" / "a.bin.pnd");
}

TEST_F(DownFileAdmTest, ATemporaryFileWithoutRoomStopsTheDownloadBeforeABlockCounts) {
  room_ = false;
  const std::string id = AddAccepted(5000, false);
  Block(id, 0, 1024);
  auto progress = list_.GetProgress(id);
  ASSERT_TRUE(progress);
  EXPECT_TRUE(progress->write_failed);
  EXPECT_FALSE(progress->active);
  EXPECT_EQ(progress->bytes_received, 0);
  EXPECT_EQ(progress->sources, 0u);
  EXPECT_TRUE(writes_.empty());
  // The list keeps it with no block received, so a later run fetches them all.
  std::size_t count = 0;
  const auto saved = list_.SavedList(count);
  ASSERT_EQ(saved.size(), 1u);
  EXPECT_EQ(saved[0].received_bytes, 0);
  EXPECT_EQ(std::count(saved[0].received.begin(), saved[0].received.end(), 1), 0);

  // With room again the same block counts and is written.
  room_ = true;
  EXPECT_TRUE(list_.AddSource(id, 2, false, 0, kPort, kHost));
  list_.Tick();
  list_.HandleFileInfo(id, 2, "DIGEST", kHost, kPort);
  Block(id, 0, 1024);
  progress = list_.GetProgress(id);
  EXPECT_EQ(progress->bytes_received, 1024);
  EXPECT_EQ(writes_.count(0), 1u);
}

// What a player may read of a file still downloading: only the leading
// blocks that all arrived, a later block not before the gap is filled.
TEST_F(DownFileAdmTest, BytesInOrderCountOnlyTheLeadingBlocksThatArrived) {
  const std::string id = AddAccepted(5000, false);
  const std::pair<std::uint64_t, std::int64_t> arrivals[] = {  // block, bytes in order after it
      {1, 0}, {0, 2048}, {3, 2048}, {2, 4096}, {4, 5000}};
  for (const auto& [block, in_order] : arrivals) {
    Block(id, block, block < 4 ? 1024 : 904);
    const auto progress = list_.GetProgress(id);
    ASSERT_TRUE(progress) << block;
    EXPECT_EQ(progress->bytes_in_order, in_order) << block;
  }
}

// A sound file whose destination cannot take it (here: its folder is a file)
// is neither reported finished nor lost: it goes back into the list, stopped
// with every block, and its temporary file stays.
TEST_F(DownFileAdmTest, AFinishedFileThatCannotBeMovedStaysInTheListWithItsBlocks) {
  const std::string content(3000, 'b');
  WriteFileBytes(dir_ / "blocker", "a file, not a folder");
  const std::string id = MakeFileID("a.bin", content.size());
  const std::string destination = (dir_ / "blocker" / "a.bin").string();
  const auto temp_file = DeliverWhole(id, content, destination);
  // The source's next turn finds nothing missing; the tick after hands the file over.
  for (int i = 0; i < 20 && list_.GetProgress(id) && !list_.GetProgress(id)->write_failed; ++i) {
    now_ += 1000;
    list_.Tick();
  }

  const auto progress = list_.GetProgress(id);
  ASSERT_TRUE(progress);
  EXPECT_TRUE(progress->write_failed);
  EXPECT_FALSE(progress->active);
  EXPECT_EQ(progress->bytes_received, 3000);
  EXPECT_TRUE(std::filesystem::exists(temp_file));
  EXPECT_FALSE(std::filesystem::exists(destination));
  std::size_t count = 0;
  const auto saved = list_.SavedList(count);
  ASSERT_EQ(saved.size(), 1u);
  EXPECT_EQ(saved[0].received_bytes, 3000);
  EXPECT_EQ(std::count(saved[0].received.begin(), saved[0].received.end(), 1), 3);
}

// A destination on another file system (tmpfs) is reached by copying: the copy
// lands whole under the destination's name, replacing what a run killed in the
// middle of its copy left beside it, and nothing else stays there.
TEST_F(DownFileAdmTest, AFileMovedToAnotherFileSystemArrivesWholeUnderItsName) {
  std::error_code error;
  if (!std::filesystem::is_directory("/dev/shm", error)) GTEST_SKIP() << "no /dev/shm";
  TempDir other("/dev/shm");
  struct stat here {}, there {};
  if (::stat(dir_.path().c_str(), &here) != 0 || ::stat(other.path().c_str(), &there) != 0 ||
      here.st_dev == there.st_dev)
    GTEST_SKIP() << "/dev/shm is on the work folder's file system";
  const std::string content(3000, 'c');
  const std::filesystem::path destination = other / "music" / "a.bin";
  std::filesystem::path left_copy = destination;
  left_copy += kMoveCopySuffix;
  WriteFileBytes(left_copy, "half a copy");
  const std::string id = MakeFileID("a.bin", content.size());
  const auto temp_file = DeliverWhole(id, content, destination.string());
  for (int i = 0; i < 20 && list_.GetProgress(id); ++i) {
    now_ += 1000;
    list_.Tick();
  }

  EXPECT_FALSE(list_.GetProgress(id));
  EXPECT_EQ(corvane::testing::ReadFileBytes(destination), content);
  EXPECT_FALSE(std::filesystem::exists(temp_file, error));
  std::vector<std::string> beside;
  for (const auto& entry : std::filesystem::directory_iterator(destination.parent_path()))
    beside.push_back(entry.path().filename().string());
  EXPECT_EQ(beside, std::vector<std::string>{"a.bin"});
}

// A finished download leaves the list while its digest is checked and it is
// moved; a list saved in that moment still names it with every block, so a
// run that dies before the move resumes it. Once moved it is gone from the list.
TEST_F(DownFileAdmTest, AListSavedWhileAFinishedFileIsCheckedStillNamesIt) {
  const std::string content(3000, 'd');
  const std::string id = MakeFileID("a.bin", content.size());
  DeliverWhole(id, content, (dir_ / "a.bin").string());
  std::vector<DownListEntry> saved_meanwhile;
  std::size_t count_meanwhile = 0;
  on_close_ = [&](const std::filesystem::path&) {
    saved_meanwhile = list_.SavedList(count_meanwhile);
  };
  for (int i = 0; i < 20 && list_.GetProgress(id); ++i) {
    now_ += 1000;
    list_.Tick();
  }

  EXPECT_EQ(corvane::testing::ReadFileBytes(dir_ / "a.bin"), content);
  ASSERT_EQ(saved_meanwhile.size(), 1u);
  EXPECT_EQ(count_meanwhile, 1u);
  EXPECT_EQ(saved_meanwhile[0].file_id, id);
  EXPECT_EQ(saved_meanwhile[0].received_bytes, 3000);
  EXPECT_EQ(std::count(saved_meanwhile[0].received.begin(), saved_meanwhile[0].received.end(), 1), 3);
  std::size_t count = 0;
  EXPECT_TRUE(list_.SavedList(count).empty());
  EXPECT_EQ(count, 0u);
}

TEST_F(DownFileAdmTest, InformationIsAskedThreeTimesThenTheSourceGoes) {
  const std::string id = MakeFileID("a.bin", 5000);
  ASSERT_TRUE(
      list_.AddDownload(id, (dir_ / "a.bin").string(), "", DownType::kNormal, true, 2, "", 5000));
  ASSERT_TRUE(list_.AddSource(id, 2, false, 0, kPort, kHost));
  for (int i = 0; i < 3; ++i) {
    list_.Tick();
    now_ += 999;
    list_.Tick();  // a new source is paced at 1000 ms
    now_ += 1;
  }
  auto sent = TakeSent();
  ASSERT_EQ(sent.size(), 3u);
  EXPECT_EQ(sent[0].message.code, kCodeGetFileInfo);
  EXPECT_EQ(sent[0].host, kHost);
  EXPECT_EQ(list_.GetProgress(id)->sources, 1u);
  list_.Tick();
  EXPECT_EQ(list_.GetProgress(id)->sources, 0u);
  EXPECT_TRUE(TakeSent().empty());  // removed without a release
}

TEST_F(DownFileAdmTest, AnswersDecideWhetherTheSourceStays) {
  struct Case {
    const char* first;
    const char* second;  // from a second source, after the first
    std::size_t sources_left;
  };
  const Case cases[] = {
      {"MaxSend", nullptr, 0}, {"FileNoExists", nullptr, 0}, {"", nullptr, 0},
      {"DIGEST", "DIGEST", 2}, {"DIGEST", "OTHER", 1},
  };
  int n = 0;
  for (const Case& c : cases) {
    const std::string name = "f" + std::to_string(n++) + ".bin";
    const std::string id = MakeFileID(name, 5000);
    list_.SetSourceLimit(2);
    ASSERT_TRUE(
        list_.AddDownload(id, (dir_ / name).string(), "", DownType::kNormal, true, 2, "", 5000));
    ASSERT_TRUE(list_.AddSource(id, 2, false, 0, kPort, kHost));
    ASSERT_TRUE(list_.AddSource(id, 3, false, 0, kPort + 1, kHost));
    list_.HandleFileInfo(id, 2, c.first, kHost, kPort);
    list_.HandleFileInfo(id, 2, c.first, kHost,
                         kPort + 5);  // from elsewhere: ignored
    if (c.second)
      list_.HandleFileInfo(id, 3, c.second, kHost, kPort + 1);
    else
      list_.HandleRefusal(id, 3, kHost, kPort + 1);
    EXPECT_EQ(list_.GetProgress(id)->sources, c.sources_left) << c.first;
    list_.CancelDownload(id);
  }
}

TEST_F(DownFileAdmTest, BatchesFollowThePacing) {
  // 250 ms pacing: 10 blocks every 250 ms; on the same LAN 12 every 40 ms.
  for (const bool same_lan : {false, true}) {
    const std::string name = same_lan ? "lan.bin" : "far.bin";
    const std::string id = AddAccepted(1024 * 1000, same_lan, name);
    Block(id, 999, 1024, 250);  // sets the pacing
    const int interval = same_lan ? 40 : 250;
    const std::size_t batch = same_lan ? 12 : 10;
    now_ += 1000;
    list_.Tick();
    auto sent = TakeSent();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].message.code, kCodeGetBlocks);
    EXPECT_EQ(sent[0].message.blocks.size(), batch);
    EXPECT_EQ(sent[0].message.blocks.front(), 0u);
    now_ += interval - 1;
    list_.Tick();
    EXPECT_TRUE(TakeSent().empty());
    now_ += 1;
    list_.Tick();
    sent = TakeSent();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].message.blocks.front(), batch);
    list_.CancelDownload(id);
    TakeSent();
  }
}

TEST_F(DownFileAdmTest, SilentSourcesTimeOutAndGoAfterTen) {
  const std::string id = AddAccepted(1024 * 5000, false);
  Block(id, 4999, 1024, 250);
  int timeouts = 0;
  for (int step = 0; step < 2000 && list_.GetProgress(id)->sources > 0; ++step) {
    now_ += 250;
    list_.Tick();
  }
  EXPECT_EQ(list_.GetProgress(id)->sources, 0u);
  for (const std::string& text : diagnostics_) timeouts += text == "Error 0222332 一个包超时了";
  EXPECT_EQ(timeouts, 10);
  const auto sent = TakeSent();
  ASSERT_FALSE(sent.empty());
  EXPECT_EQ(sent.back().message.code, kCodeRelease);  // released with "0"
  EXPECT_EQ(sent.back().message.kind, "0");
}

TEST_F(DownFileAdmTest, ATimeOutWaitsTwiceTheIntervalAfterTheLastRequest) {
  const std::string id = AddAccepted(1024 * 5000, false);
  Block(id, 4999, 1024, 250);
  for (int i = 0; i < 4; ++i) {  // 40 outstanding: more than three batches of 10
    now_ += 250;
    list_.Tick();
  }
  TakeSent();
  now_ += 250;
  list_.Tick();  // 250 ms after the last request: waits
  EXPECT_TRUE(TakeSent().empty());
  now_ += 251;
  list_.Tick();  // more than 500 ms: one timeout, then a new batch
  const auto sent = TakeSent();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].message.code, kCodeGetBlocks);
  EXPECT_EQ(std::count(diagnostics_.begin(), diagnostics_.end(), "Error 0222332 一个包超时了"), 1);
}

TEST_F(DownFileAdmTest, BlocksAreCheckedBeforeTheyCount) {
  const std::string id = AddAccepted(2049, true);  // blocks 1024, 1024, 1
  Block(id, 3, 1024);                              // outside the file
  Block(id, 0, 1000);                              // short block
  Block(id, 2, 1024);                              // the last block is 1 byte
  Block(id, 1, 1024, 250, 9);                      // not a source
  Block(id, 1, 1024, 250, 2, kPort + 1);           // a source's account from another port
  EXPECT_EQ(list_.GetProgress(id)->bytes_received, 0);
  Block(id, 0, 1024);
  Block(id, 0, 1024);  // again: dropped
  Block(id, 2, 1);
  EXPECT_EQ(list_.GetProgress(id)->bytes_received, 1025);
  EXPECT_EQ(writes_.size(), 2u);
  EXPECT_EQ(writes_.count(2048), 1u);
}

TEST_F(DownFileAdmTest, LostBlocksWaitForTheNextPassAndThePassLimitReleases) {
  const std::string id = AddAccepted(1024 * 20, false);
  Block(id, 19, 1024, 250);
  std::vector<std::uint64_t> asked;
  for (int i = 0; i < 3; ++i) {
    now_ += 250;
    list_.Tick();
  }
  for (const Sent& sent : TakeSent())
    asked.insert(asked.end(), sent.message.blocks.begin(), sent.message.blocks.end());
  // The first pass asked 0..18 (10, then the 9 left); the second pass starts
  // again with what is missing.
  ASSERT_EQ(asked.size(), 29u);
  EXPECT_EQ(asked[18], 18u);
  EXPECT_EQ(asked[19], 0u);
  for (int i = 0; i < 200 && list_.GetProgress(id)->sources > 0; ++i) {
    now_ += 250;
    Block(id, 19, 1024, 250);  // keeps the source from timing out
    list_.Tick();
  }
  EXPECT_EQ(list_.GetProgress(id)->sources, 0u);
  EXPECT_NE(std::find(diagnostics_.begin(), diagnostics_.end(), "Error 0232 出错,下载意外断开"),
            diagnostics_.end());
  EXPECT_EQ(list_.GetProgress(id)->pass_count, 0);
}

TEST_F(DownFileAdmTest, StatusTextShowsProgressAndClosesTheSecond) {
  const std::string id = AddAccepted(4096, true);
  Block(id, 0, 1024);
  const std::string status = list_.StatusText(true);
  EXPECT_EQ(status.rfind("\x06" + id +
                             "\x05"
                             "a.bin\x05"
                             "1\x05"
                             "0\x05"
                             "25.00%\x05"
                             "00:00:03\x05"
                             "1024/4.00K\x05"
                             "0\x07"
                             "2\x05"
                             "1024\x05"
                             "0",
                         0),
            0u)
      << status;
  list_.StatusText(true);  // a second without data: idle 2, stalled
  EXPECT_TRUE(list_.GetProgress(id)->stalled);
}

TEST_F(DownFileAdmTest, SavedListRestoresWhatArrived) {
  const std::string id = AddAccepted(1024 * 4, true);
  Block(id, 1, 1024);
  Block(id, 3, 1024);
  std::size_t count = 0;
  const std::vector<DownListEntry> saved = list_.SavedList(count);
  ASSERT_EQ(saved.size(), 1u);
  EXPECT_EQ(count, 1u);
  EXPECT_EQ(saved[0].received, (std::vector<std::uint8_t>{0, 1, 0, 1}));
  EXPECT_EQ(saved[0].file_sum_id, "DIGEST");
  EXPECT_EQ(saved[0].last_user_name, "2");

  TDownFileAdm again({}, {}, {}, TDownFileAdm::Timing{});
  again.SetWorkFolder(dir_.path());
  EXPECT_FALSE(again.Restore(saved[0]));  // bytes arrived, yet no temporary file
  corvane::testing::WriteFileBytes(dir_ / "TempDown" / "a.bin.pnd", "x");
  ASSERT_TRUE(again.Restore(saved[0]));
  const auto progress = again.GetProgress(id);
  EXPECT_FALSE(progress->active);
  EXPECT_TRUE(progress->stalled);
  EXPECT_EQ(progress->bytes_received, 2048);
  EXPECT_EQ(progress->sum_id, "DIGEST");
  EXPECT_FALSE(again.Restore(saved[0]));  // already listed
}

TEST_F(DownFileAdmTest, ListeningAnnouncesPlayOnlyAfterMoreThan102399Bytes) {
  list_.SetProgramFolder(dir_.path());
  const std::uint64_t size = 300 * 1024;
  const std::string id = MakeFileID("tune.mp3", size);
  ASSERT_TRUE(list_.AddDownload(id, (dir_ / "music" / "tune.mp3").string(), "",
                                DownType::kListening, true, 2, "", size));
  ASSERT_TRUE(list_.AddSource(id, 2, true, 0, kPort, kHost));
  list_.HandleFileInfo(id, 2, "DIGEST", kHost, kPort);
  // Without Online.dll the file is zeros up to the size, and the blocks go
  // where they belong: play starts once more than 102399 bytes arrived.
  for (std::uint64_t block = 0; block < 100; ++block) Block(id, block, 1024);
  EXPECT_TRUE(plays_.empty());  // 102400 bytes arrive with block 99, counted before: 101376
  Block(id, 100, 1024);         // 102400 before this block: more than 102399
  ASSERT_EQ(plays_.size(), 1u);
  EXPECT_FALSE(plays_[0].continu);
  EXPECT_EQ(plays_[0].file, (dir_ / "OnlineListen" / "Online1.mp3").string());
  EXPECT_EQ(std::filesystem::file_size(plays_[0].file), size);
  EXPECT_TRUE(writes_.empty());  // never through the block writer
  // Its speed closes with each second like any download's, though the page lists it not.
  EXPECT_EQ(list_.StatusText(true), "");
  EXPECT_EQ(list_.GetProgress(id)->bytes_last_second, 101 * 1024);

  corvane::testing::WriteFileBytes(dir_ / "Online.dll", std::string(4096, 'p'));
  const std::string id2 = MakeFileID("tune2.mp3", size);
  ASSERT_TRUE(list_.AddDownload(id2, (dir_ / "music" / "tune2.mp3").string(), "",
                                DownType::kListening, true, 2, "", size));
  EXPECT_FALSE(list_.GetProgress(id));  // one listening download at a time
  ASSERT_TRUE(list_.AddSource(id2, 2, true, 0, kPort, kHost));
  list_.HandleFileInfo(id2, 2, "DIGEST", kHost, kPort);
  for (std::uint64_t block = 0; block < 101; ++block) Block(id2, block, 1024);
  ASSERT_EQ(plays_.size(), 2u);
  // The second listening download since start takes the other name.
  EXPECT_EQ(plays_[1].file, (dir_ / "OnlineListen" / "Online.mp3").string());
  EXPECT_EQ(corvane::testing::ReadFileBytes(plays_[1].file).substr(0, 1024), std::string(1024, 'b'));

  list_.RequestContinuePlay(id2);
  for (std::uint64_t block = 101; block < 201; ++block) Block(id2, block, 1024);
  EXPECT_EQ(plays_.size(), 2u);
  Block(id2, 201, 1024);
  ASSERT_EQ(plays_.size(), 3u);
  EXPECT_TRUE(plays_[2].continu);
}

}  // namespace
}  // namespace corvane::share
