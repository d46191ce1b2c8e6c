// History pages on disk: the header ties a page to its account, pages stay
// contiguous when one is deleted, exports, backups and imports, and the chat
// window's save cycle across the page limit.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include "contacts/chat_history_page.h"
#include "contacts/history_page.h"
#include "contacts/history_store.h"
#include "net/string_ciphers.h"
#include "support_temp_dir.h"

namespace corvane::contacts {
namespace {

using corvane::testing::ReadFileBytes;
using corvane::testing::TempDir;
using corvane::testing::WriteFileBytes;

// Tests a per-friend history store, where each page is a file named after the friend's account and
// page index. A page holds the owner account as a header followed by the body, stored through
// net::InvertBytes, and a read refuses a page whose header names another account. The fixture
// builds a fresh THistoryStore for every call, so each check reads disk state rather than an
// object's memory. The cases cover renumbering on delete, export, backup and import, and friend
// names that are refused outright. They also cover TChatHistoryPage's Prepare and Save around
// kHistoryPageLimit, and a fork-and-kill loop that checks whether a rewrite is all-or-nothing.
constexpr const char* kMe = "10001";
constexpr const char* kFriend = "20002";

class HistoryStoreTest : public ::testing::Test {
 protected:
  // Each call makes a new store for kFriend under the temp folder's history folder. Passing
  // another account models a different user reading the same pages.
  THistoryStore Store(const std::string& account = kMe) const {
    return THistoryStore(HistoryFolder(dir.path()), account, kFriend);
  }
  // Pages 0..n-1 holding "page<k>".
  void WritePages(int n) const {
    // An ASSERT inside a void helper returns only from the helper, so a failed write is reported
    // but the calling test keeps running.
    for (int k = 0; k < n; ++k) ASSERT_TRUE(Store().Write(k, "page" + std::to_string(k)));
  }
  TempDir dir;
};

TEST(HistoryPageFormat, HeaderAndBodyAreInvertedAndRoundTrip) {
  const std::string bytes = EncodeHistoryPage("10001", "{\\rtf1 hi}");
  // The page is the 5-byte account header followed directly by the 10-byte body, with no separator
  // or length field.
  EXPECT_EQ(bytes.size(), 5u + 10u);
  EXPECT_EQ(bytes.substr(0, 5), net::InvertBytes("10001"));
  EXPECT_EQ(DecodeHistoryPage(bytes, "10001"), std::optional<std::string>("{\\rtf1 hi}"));
}

TEST(HistoryPageFormat, RefusesAnotherAccountAndShortFiles) {
  const std::string bytes = EncodeHistoryPage("10001", "body");
  EXPECT_EQ(DecodeHistoryPage(bytes, "10002"), std::nullopt);
  // Three bytes cannot hold the 5-byte header, so this input is refused.
  EXPECT_EQ(DecodeHistoryPage(bytes.substr(0, 3), "10001"), std::nullopt);
  // A longer account name sharing the prefix is another account.
  EXPECT_EQ(DecodeHistoryPage(bytes, "100011"), std::nullopt);
  // Header alone: an empty page of the right account.
  EXPECT_EQ(DecodeHistoryPage(bytes.substr(0, 5), "10001"), std::optional<std::string>(""));
}

TEST_F(HistoryStoreTest, PathsCountAndReadRefusingAnotherAccountsPage) {
  EXPECT_EQ(Store().PageCount(), 0);
  EXPECT_EQ(Store().Read(0), std::nullopt);
  WritePages(2);
  // The path is the history folder, then the friend's account as a folder, then a file named with
  // the account, the page index appended, and .hvk. Page 1 of 20002 is therefore 200021.hvk.
  EXPECT_EQ(Store().PagePath(1), dir.path() / "history" / kFriend / "200021.hvk");
  EXPECT_EQ(Store().PageCount(), 2);
  EXPECT_EQ(Store().Read(1), std::optional<std::string>("page1"));
  // This is the same file, but the store's account 10009 differs from the header, so nothing is
  // returned.
  EXPECT_EQ(Store("10009").Read(1), std::nullopt);
  // A gap ends the count.
  ASSERT_TRUE(Store().Write(3, "page3"));
  // Page 3 exists without page 2, and the count stops at the first missing index.
  EXPECT_EQ(Store().PageCount(), 2);
}

TEST_F(HistoryStoreTest, WriteReplacesWholeFileAndLeavesNoTemporaryFile) {
  WritePages(1);
  ASSERT_TRUE(Store().Write(0, "new"));
  EXPECT_EQ(Store().Read(0), std::optional<std::string>("new"));
  int files = 0;
  for (const auto& entry : std::filesystem::directory_iterator(Store().FriendFolder())) {
    (void)entry;
    ++files;
  }
  // Only page 0's own file may remain in the friend folder after the rewrite, so no temporary file
  // is left behind.
  EXPECT_EQ(files, 1);
}

TEST_F(HistoryStoreTest, DeletingAMiddlePageRenumbersTheLaterOnes) {
  WritePages(4);
  // After page 1 of 4 is deleted, pages 2 and 3 move down to indexes 1 and 2, and the old last
  // file is removed.
  ASSERT_TRUE(Store().DeletePage(1));
  EXPECT_EQ(Store().PageCount(), 3);
  EXPECT_EQ(Store().Read(0), std::optional<std::string>("page0"));
  EXPECT_EQ(Store().Read(1), std::optional<std::string>("page2"));
  EXPECT_EQ(Store().Read(2), std::optional<std::string>("page3"));
  EXPECT_FALSE(std::filesystem::exists(Store().PagePath(3)));
}

TEST_F(HistoryStoreTest, DeletingTheLastOrAMissingPage) {
  WritePages(2);
  ASSERT_TRUE(Store().DeletePage(1));
  EXPECT_EQ(Store().PageCount(), 1);
  // Index 5 is past the single remaining page, so the delete fails and changes nothing.
  EXPECT_FALSE(Store().DeletePage(5));
  EXPECT_EQ(Store().PageCount(), 1);
  EXPECT_TRUE(Store().DeleteAll());
  EXPECT_EQ(Store().PageCount(), 0);
}

TEST_F(HistoryStoreTest, ExportAllWritesInvertedFilesWithTheChosenExtension) {
  WritePages(2);
  const std::filesystem::path out = dir / "out";
  std::filesystem::create_directories(out);
  // The return value is the number of files written. Each file takes the page name with the chosen
  // extension and holds the header and body in plain form, here 10001 then page1.
  EXPECT_EQ(Store().ExportAll(out, ".txt"), 2);
  EXPECT_EQ(ReadFileBytes(out / "200021.txt"), "10001page1");
}

TEST_F(HistoryStoreTest, BackupCopiesUnchangedAndNeverOverwrites) {
  WritePages(2);
  const std::filesystem::path target = dir / "backup" / "备份文件.hvk";
  std::filesystem::create_directories(target.parent_path());
  ASSERT_TRUE(Store().BackupPage(0, target));
  EXPECT_EQ(ReadFileBytes(target), ReadFileBytes(Store().PagePath(0)));
  // The first backup copies the stored bytes unchanged. A second backup to a path that already
  // exists fails and leaves the first copy as it was.
  EXPECT_FALSE(Store().BackupPage(1, target));
  EXPECT_EQ(ReadFileBytes(target), ReadFileBytes(Store().PagePath(0)));
  // One page's name is taken already in the folder: only the other is copied.
  WriteFileBytes(target.parent_path() / "200021.hvk", "mine");
  // BackupAll uses each page's own file name in the target folder. Because 200021.hvk is already
  // taken, only 200020.hvk is copied and the count is 1.
  EXPECT_EQ(Store().BackupAll(target.parent_path()), 1);
  EXPECT_EQ(ReadFileBytes(target.parent_path() / "200021.hvk"), "mine");
  EXPECT_EQ(ReadFileBytes(target.parent_path() / "200020.hvk"), ReadFileBytes(Store().PagePath(0)));
}

TEST_F(HistoryStoreTest, ImportAddsOwnFilesAsNextPagesAndRefusesForeignOnes) {
  WritePages(1);
  const std::filesystem::path own = dir / "own.hvk";
  const std::filesystem::path foreign = dir / "foreign.his";
  const std::filesystem::path tiny = dir / "tiny.hvk";
  WriteFileBytes(own, EncodeHistoryPage(kMe, "imported"));
  WriteFileBytes(foreign, EncodeHistoryPage("10009", "theirs"));
  WriteFileBytes(tiny, "\xCE");
  // Files are taken in order. The foreign file carries another account's header and tiny is a
  // single byte, so both are refused. The own file is accepted twice, each time appended as the
  // next page, giving pages 1 and 2 after the existing page 0.
  const ImportOutcome outcome = Store().Import({foreign, own, tiny, own});
  EXPECT_EQ(outcome.imported, 2);
  EXPECT_EQ(outcome.refused, (std::vector<std::filesystem::path>{foreign, tiny}));
  EXPECT_EQ(Store().PageCount(), 3);
  EXPECT_EQ(Store().Read(1), std::optional<std::string>("imported"));
  EXPECT_EQ(Store().Read(2), std::optional<std::string>("imported"));
}

TEST_F(HistoryStoreTest, AFriendNameThatIsNoAccountNumberOwnsNoPages) {
  // A page planted where a hostile name would lead must stay untouched.
  const std::filesystem::path outside = dir.path() / "outside";
  WriteFileBytes(outside / "x0.hvk", EncodeHistoryPage(kMe, "planted"));
  const std::filesystem::path own = dir.path() / "own.hvk";
  WriteFileBytes(own, EncodeHistoryPage(kMe, "imported"));
  // The names cover relative and absolute paths, an empty name, a bare 0 and a control byte. Each
  // must be treated as no account number, so every operation below fails or does nothing.
  const std::string names[] = {"../../outside/x", "../outside", "/tmp/x", "", "0", "a\x1b"};
  for (const std::string& name : names) {
    const THistoryStore store(HistoryFolder(dir.path()) / "sub", kMe, name);
    EXPECT_TRUE(store.FriendFolder().empty()) << name;
    EXPECT_TRUE(store.PagePath(0).empty()) << name;
    EXPECT_EQ(store.PageCount(), 0) << name;
    EXPECT_EQ(store.Read(0), std::nullopt) << name;
    EXPECT_FALSE(store.Write(0, "body")) << name;
    EXPECT_FALSE(store.DeletePage(0)) << name;
    EXPECT_EQ(store.Import({own}).imported, 0) << name;
    EXPECT_EQ(store.ExportAll(dir.path() / "export", ".txt"), 0) << name;
  }
  // The planted page must be unchanged, and none of the calls may have created the history folder
  // or the export folder.
  EXPECT_EQ(ReadFileBytes(outside / "x0.hvk"), EncodeHistoryPage(kMe, "planted"));
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "history"));
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "export"));
}

TEST_F(HistoryStoreTest, ChatWindowPreparesPageZeroOrTheLastPage) {
  TChatHistoryPage chat(Store());
  // With no pages, Prepare creates page 0 and returns its empty body. Once page 0 holds text,
  // Prepare returns that text and adds no page.
  EXPECT_EQ(chat.Prepare(), "");
  EXPECT_EQ(Store().PageCount(), 1);
  ASSERT_TRUE(Store().Write(0, "earlier talk"));
  EXPECT_EQ(chat.Prepare(), "earlier talk");
  EXPECT_EQ(Store().PageCount(), 1);
}

TEST_F(HistoryStoreTest, ChatWindowStartsANewPageWhenTheLastIsPastTheLimit) {
  WritePages(3);
  // The last page, page 2, now holds a body exactly kHistoryPageLimit long, and the 5-byte header
  // pushes it past the limit. Prepare therefore opens an empty page 3 and returns it.
  ASSERT_TRUE(Store().Write(2, std::string(kHistoryPageLimit, 'x')));
  TChatHistoryPage chat(Store());
  EXPECT_EQ(chat.Prepare(), "");
  EXPECT_EQ(Store().PageCount(), 4);
  EXPECT_EQ(Store().Read(3), std::optional<std::string>(""));
}

TEST_F(HistoryStoreTest, SaveCrossingTheLimitStartsANewEmptyPageInTheSameStep) {
  WritePages(4);
  TChatHistoryPage chat(Store());
  // Save returns true only when it also started a new page. An empty body is not written, so page
  // 3 keeps page3.
  EXPECT_FALSE(chat.Save(""));
  EXPECT_EQ(Store().Read(3), std::optional<std::string>("page3"));
  EXPECT_FALSE(chat.Save("short"));
  EXPECT_EQ(Store().Read(3), std::optional<std::string>("short"));
  // Header + body exactly at the limit is not past it.
  const std::string at_limit(kHistoryPageLimit - std::string(kMe).size(), 'y');
  EXPECT_FALSE(chat.Save(at_limit));
  EXPECT_EQ(Store().PageCount(), 4);
  EXPECT_TRUE(chat.Save(at_limit + "z"));
  EXPECT_EQ(Store().PageCount(), 5);
  EXPECT_EQ(Store().Read(3), std::optional<std::string>(at_limit + "z"));
  EXPECT_EQ(Store().Read(4), std::optional<std::string>(""));
}

TEST_F(HistoryStoreTest, SaveWithNoPageWritesPageZero) {
  TChatHistoryPage chat(Store());
  // With no pages yet, Save writes page 0 and starts no further page.
  EXPECT_FALSE(chat.Save("hello"));
  EXPECT_EQ(Store().Read(0), std::optional<std::string>("hello"));
}

// A process killed while it rewrites a page leaves the old page or the new
// one, never one that does not load.
TEST_F(HistoryStoreTest, AKillDuringWritesNeverLeavesAnUnreadablePage) {
  // The two bodies have different lengths, so a torn file could not equal either complete body.
  const std::string old_body(120000, 'o');
  const std::string new_body(140000, 'n');
  ASSERT_TRUE(Store().Write(0, old_body));
  for (int round = 0; round < 5; ++round) {
    // The child process alternately rewrites page 0 with the two bodies in an endless loop until
    // it is killed, and it never returns into the test.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      for (;;) {
        Store().Write(0, new_body);
        Store().Write(0, old_body);
      }
    }
    // The wait grows by 7 ms each round, so the kill lands at different points of a write.
    std::this_thread::sleep_for(std::chrono::milliseconds(20 + 7 * round));
    ::kill(child, SIGKILL);
    int status = 0;
    ::waitpid(child, &status, 0);
    // Whenever the kill landed, page 0 must still decode and equal one of the two complete bodies.
    const std::optional<std::string> body = Store().Read(0);
    ASSERT_TRUE(body.has_value());
    EXPECT_TRUE(*body == old_body || *body == new_body);
  }
}

}  // namespace
}  // namespace corvane::contacts

