#include "share/share_index.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <set>
#include <thread>

#include "net/cipher_keys.h"
#include "net/string_ciphers.h"
#include "share/file_id.h"
#include "share/folder_tree_text.h"
#include "share/share_command_handlers.h"
#include "share/sync_schedule.h"
#include "share_rig.h"

namespace corvane::share {
namespace {

namespace fs = std::filesystem;
using testing::ShareRig;

std::string Id(const std::string& name, std::int64_t size) {
  return MakeFileID(name, static_cast<std::uint64_t>(size));
}

TEST(ShareIndexTest, TwoCopiesOfOneSongAreIndexedOnceUnderTheFolderScannedFirst) {
  ShareRig rig;
  const std::string first = rig.Song("a/Song.mp3");
  rig.Song("b/deep/SONG.MP3");
  rig.Share((rig.dir / "a").string());
  rig.Share((rig.dir / "b").string());
  EXPECT_EQ(rig.index->CountFiles(), 1u);
  EXPECT_EQ(rig.index->CountFiles((rig.dir / "b").string()), 0u);
  const auto found = rig.index->FindByFileID("SONG.mp3\x03" "1000");
  ASSERT_TRUE(found);
  EXPECT_EQ(found->path, first);
  EXPECT_EQ(found->type, "MP3");
  EXPECT_EQ(rig.EntryIds("0"), std::vector<std::string>{Id("song.mp3", 1000)});
}

TEST(ShareIndexTest, ABlockedNameIsIndexedAndServedButNeverAnnounced) {
  ShareRig rig;
  const std::string blocked = rig.Song("m/禁歌.mp3", 10);
  rig.Song("m/禁许.mp3", 11);
  rig.Song("m/ok.mp3", 12);
  rig.Song("m/cover.jpg", 13);
  rig.Share((rig.dir / "m").string());
  EXPECT_EQ(rig.index->CountFiles(), 4u);
  EXPECT_EQ(rig.index->CountMusic(), 2u);
  EXPECT_EQ(rig.index->GetFileDir(Id("禁歌.mp3", 10)), blocked);
  int count = 0;
  EXPECT_NE(FolderListingText(rig.index->Group(), (rig.dir / "m").string(), count).find("禁歌.mp3"),
            std::string::npos);
  std::vector<std::string> ids = rig.EntryIds("0");
  std::sort(ids.begin(), ids.end());
  EXPECT_EQ(ids, (std::vector<std::string>{Id("ok.mp3", 12), Id("禁许.mp3", 11)}));
  // Neither withdrawn when deleted.
  rig.ClearSent();
  ASSERT_TRUE(rig.index->DeleteSharedFile(Id("禁歌.mp3", 10)));
  EXPECT_TRUE(rig.Sent(12).empty());
  EXPECT_FALSE(fs::exists(blocked));
}

TEST(ShareIndexTest, SixtySongsOfFortyByteEntriesGoOutInThreeBatches) {
  ShareRig rig;
  std::vector<TAFile> files;
  for (int i = 0; i < 60; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "song%02d-abcd.mp3", i);  // 15 bytes, size 3 digits
    files.push_back(MakeLocalFile("/m", std::string("/m/") + name, 500, 0));
    ASSERT_EQ(AnnounceEntry(files.back()).size(), 40u);
  }
  EXPECT_EQ(rig.index->Announcer().Announce(files), 3);
  const auto sent = rig.Sent(12, "0");
  ASSERT_EQ(sent.size(), 3u);
  EXPECT_EQ(sent[0].Text(71).size(), 26u * 40);
  EXPECT_EQ(sent[1].Text(71).size(), 26u * 40);
  EXPECT_EQ(sent[2].Text(71).size(), 8u * 40);
  EXPECT_EQ(rig.pauses, std::vector<std::chrono::milliseconds>(3, kAnnouncePause));
  EXPECT_EQ(net::HexDecipher(sent[0].Text(51), net::CommandKey()), "10001");
  EXPECT_EQ(sent[0].Text(52), "secret");
  // Withdrawing: the FileID and a TAB per entry.
  rig.ClearSent();
  rig.index->Announcer().Withdraw({files[0]});
  ASSERT_EQ(rig.Sent(12, "1").size(), 1u);
  EXPECT_EQ(rig.Sent(12, "1")[0].Text(71), files[0].file_id + "\t");
}

TEST(ShareIndexTest, BatchesNeverPassTheLimitAndALongEntryGoesAlone) {
  const std::vector<std::string> entries = {std::string(1000, 'a'), std::string(50, 'b'),
                                            std::string(1100, 'c'), std::string(10, 'd')};
  const auto batches = MakeBatches(entries);
  ASSERT_EQ(batches.size(), 3u);
  EXPECT_EQ(batches[0].size(), 1050u);
  EXPECT_EQ(batches[1], entries[2]);
  EXPECT_EQ(batches[2], entries[3]);
}

TEST(ShareIndexTest, APathWithAQuoteIsSavedAndFoundAgain) {
  ShareRig rig;
  const std::string folder = (rig.dir / "it's").string();
  const std::string song = rig.Song("it's/sub/Don't Stop.mp3", 77);
  rig.Share(folder);
  rig.Close();
  rig.Open();
  rig.index->LoadShares();
  rig.index->WaitIdle();  // the dates follow from the disk
  const auto found = rig.index->FindByFileID(Id("don't stop.mp3", 77));
  ASSERT_TRUE(found);
  EXPECT_EQ(found->path, song);
  EXPECT_EQ(found->folder, folder);
  EXPECT_GT(found->date, 0);
  // Removing the folder removes its rows.
  ASSERT_TRUE(rig.index->RemoveShareFolder(folder));
  EXPECT_EQ(rig.EntryIds("1"), std::vector<std::string>{Id("don't stop.mp3", 77)});
  rig.Close();
  rig.Open();
  rig.index->LoadShares();  // no folder left: the default one is made
  rig.index->WaitIdle();
  EXPECT_FALSE(rig.index->FindByFileID(Id("don't stop.mp3", 77)));
}

// Rows written by another hand come back as stored: the FileID lower-cased,
// the type as the row has it, the name from the path; rows of a folder not in
// the list, rows without a path and a FileID held already stay out, and the
// rows of two folders may lie interleaved.
TEST(ShareIndexTest, StartUpLoadTakesStoredRowsAsTheyAre) {
  ShareRig rig;
  const std::string a = (rig.dir / "a").string();
  const std::string b = (rig.dir / "b").string();
  ASSERT_TRUE(rig.db.Exec("insert into MyShareFolder (FolderName) values (?)", {a}));
  ASSERT_TRUE(rig.db.Exec("insert into MyShareFolder (FolderName) values (?)", {b}));
  struct Row {
    std::string folder, guid;
    std::int64_t size;
    std::string path, type;
  };
  const std::vector<Row> rows = {
      {a, "Song One.MP3" "10", 10, a + "/Song One.MP3", "mp3"},
      {b, "two.wma" "20", 20, b + "/deep/two.wma", "WMA"},
      {a, "three" "30", 30, a + "/three", ""},
      {(rig.dir / "gone").string(), "four.mp3" "40", 40, (rig.dir / "gone/four.mp3").string(), "MP3"},
      {b, "five.mp3" "50", 50, "", "MP3"},
      {b, "SONG ONE.mp3" "10", 10, b + "/SONG ONE.mp3", "MP3"},
  };
  for (const Row& row : rows)
    ASSERT_TRUE(rig.db.Exec(
        "insert into MyShareFile (FolderName, GUID, FileSize, FileDir, FileType) values (?, ?, ?, ?, ?)",
        {row.folder, row.guid, row.size, row.path, row.type}));
  rig.index->LoadShares();
  rig.index->WaitIdle();

  EXPECT_EQ(rig.index->CountFiles(), 3u);
  EXPECT_EQ(rig.index->CountFiles(a), 2u);
  EXPECT_EQ(rig.index->CountFiles(b), 1u);
  struct Expected {
    std::string file_id, name, folder, path, type;
    std::int64_t size;
  };
  for (const Expected& want : std::vector<Expected>{
           {"song one.mp3" "10", "Song One.MP3", a, a + "/Song One.MP3", "mp3", 10},
           {"two.wma" "20", "two.wma", b, b + "/deep/two.wma", "WMA", 20},
           {"three" "30", "three", a, a + "/three", "", 30},
       }) {
    const std::optional<TAFile> found = rig.index->FindByFileID(want.file_id);
    ASSERT_TRUE(found) << want.path;
    EXPECT_EQ(found->file_id, want.file_id);
    EXPECT_EQ(found->name, want.name);
    EXPECT_EQ(found->folder, want.folder);
    EXPECT_EQ(found->path, want.path);
    EXPECT_EQ(found->type, want.type);
    EXPECT_EQ(found->size, want.size);
    EXPECT_EQ(found->date, 0);  // none of the files is on the disk
  }
  EXPECT_FALSE(rig.index->FindByFileID("four.mp3" "40"));
  EXPECT_FALSE(rig.index->FindByFileID("five.mp3" "50"));
}

TEST(ShareIndexTest, FolderRulesRefuseADriveAndADuplicateAndCutTheSlash) {
  ShareRig rig;
  fs::create_directories(rig.dir / "x");
  EXPECT_EQ(rig.index->AddShareFolder("/"), AddFolderResult::kWholeDrive);
  EXPECT_EQ(rig.index->AddShareFolder("/ab/"), AddFolderResult::kWholeDrive);
  EXPECT_EQ(rig.index->AddShareFolder((rig.dir / "x").string() + "/"), AddFolderResult::kAdded);
  EXPECT_EQ(rig.index->AddShareFolder((rig.dir / "x").string()), AddFolderResult::kExists);
  rig.index->WaitIdle();
  EXPECT_EQ(rig.index->Group().FolderPaths(), std::vector<std::string>{(rig.dir / "x").string()});
  EXPECT_EQ(FolderExistsText("/x"), "目录名: /x 已存在!不能再增加此目录!");
}

TEST(ShareIndexTest, SubfoldersAreSharedOneByOne) {
  ShareRig rig;
  rig.Song("top/b/two.mp3");
  rig.Song("top/a/one.mp3");
  rig.Song("top/loose.mp3");
  EXPECT_EQ(rig.index->AddShareSubfolders((rig.dir / "top").string()), 2);
  rig.index->WaitIdle();
  EXPECT_EQ(rig.index->Group().FolderPaths(),
            (std::vector<std::string>{(rig.dir / "top/a").string(), (rig.dir / "top/b").string()}));
  EXPECT_EQ(rig.index->CountFiles(), 2u);
}

TEST(ShareIndexTest, NamesThatCannotBeCarriedAreSkippedWithAReason) {
  ShareRig rig;
  rig.Song("n/good.mp3");
  rig.Song("n/bad\xff\xfe.mp3");
  rig.Song("n/private\xee\xa0\x96.mp3");  // U+E816 has no GBK code
  rig.Share((rig.dir / "n").string());
  EXPECT_EQ(rig.index->CountFiles(), 1u);
  ASSERT_EQ(rig.logs.size(), 2u);
  EXPECT_NE(rig.logs[0].find("skipped"), std::string::npos);
  rig.Close();
  rig.Open();
  rig.index->LoadShares();
  EXPECT_EQ(rig.index->CountFiles(), 1u);
}

TEST(ShareIndexTest, RefreshDropsVanishedFilesAndAddsNewOnes) {
  ShareRig rig;
  const std::string folder = (rig.dir / "r").string();
  const std::string old_song = rig.Song("r/old.mp3", 5);
  rig.Share(folder);
  fs::remove(old_song);
  rig.Song("r/new.mp3", 6);
  rig.ClearSent();
  rig.index->RefreshFolder(folder);
  EXPECT_EQ(rig.EntryIds("1"), std::vector<std::string>{Id("old.mp3", 5)});
  EXPECT_EQ(rig.EntryIds("0"), std::vector<std::string>{Id("new.mp3", 6)});
  rig.Close();
  rig.Open();
  rig.index->LoadShares();
  EXPECT_FALSE(rig.index->FindByFileID(Id("old.mp3", 5)));
  EXPECT_TRUE(rig.index->FindByFileID(Id("new.mp3", 6)));
  // Refresh-all runs once per run.
  EXPECT_EQ(rig.index->RefreshAllFolders(), RefreshAllResult::kStarted);
  rig.index->WaitIdle();
  EXPECT_EQ(rig.index->RefreshAllFolders(), RefreshAllResult::kAlreadyRan);
}

// A re-scan holds the disk against what the index has: an unchanged folder
// sends nothing, and a file that changed its size comes back under the FileID
// of its new size, which is saved.
TEST(ShareIndexTest, ARescanSendsNothingForAnUnchangedFolderAndTakesAResizedFile) {
  ShareRig rig;
  const std::string folder = (rig.dir / "u").string();
  rig.Song("u/a.mp3", 5);
  rig.Song("u/deeper/b.mp3", 7);
  rig.Share(folder);
  rig.ClearSent();
  rig.index->RefreshFolder(folder);
  EXPECT_TRUE(rig.EntryIds("0").empty());
  EXPECT_TRUE(rig.EntryIds("1").empty());
  EXPECT_EQ(rig.index->CountFiles(), 2u);

  rig.Song("u/deeper/b.mp3", 9);
  rig.index->RefreshFolder(folder);
  EXPECT_EQ(rig.EntryIds("0"), std::vector<std::string>{Id("b.mp3", 9)});
  EXPECT_TRUE(rig.EntryIds("1").empty());
  rig.Close();
  rig.Open();
  rig.index->LoadShares();
  EXPECT_TRUE(rig.index->FindByFileID(Id("a.mp3", 5)));
  EXPECT_TRUE(rig.index->FindByFileID(Id("b.mp3", 9)));
}

TEST(ShareIndexTest, ChecksumSyncAnnouncesAgainOnlyWhenTheServerDiffers) {
  ShareRig rig;
  rig.Song("c/Ab.mp3", 3);
  rig.Song("c/禁.mp3", 4);
  rig.Share((rig.dir / "c").string());
  struct Case {
    net::Bytes reply;
    bool again;
  };
  const net::Bytes ok = net::IntToBytes4(net::kReplyOk);
  for (const Case& c : {Case{ok + net::MakeField(143, "+NoAdd"), false}, Case{ok, true},
                        Case{ok + net::MakeField(143, ""), true},
                        Case{net::IntToBytes4(net::kReplyFail), false}, Case{{}, false}}) {
    rig.ClearSent();
    rig.request_reply = c.reply;
    EXPECT_EQ(rig.index->SyncWithServer(), c.again);
    const auto query = rig.Sent(12, "3");
    ASSERT_EQ(query.size(), 1u);
    EXPECT_EQ(query[0].Text(71), std::to_string(('a' + 'b' + '.' + 'm' + 'p' + '3') % 65536));
    EXPECT_EQ(rig.Sent(12, "0").size(), c.again ? 1u : 0u);
  }
}

TEST(ShareIndexTest, AFinishedDownloadIsIndexedAndAnnouncedAlone) {
  ShareRig rig;
  const std::string path = rig.Song("got/Fresh.mp3", 9);
  EXPECT_TRUE(rig.index->AddFinishedDownload(path, "10002\x01" "9\t"));
  EXPECT_FALSE(rig.index->AddFinishedDownload(path, ""));  // already shared
  const auto sent = rig.Sent(17);
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].Text(79), "0");
  EXPECT_EQ(sent[0].Text(51), "10001");
  EXPECT_EQ(sent[0].Text(71), Id("fresh.mp3", 9) + "\x01" "Fresh.mp3\x01" "9");
  EXPECT_EQ(sent[0].Text(134), "10002\x01" "9\t");
  EXPECT_EQ(rig.index->Group().FolderPaths(), std::vector<std::string>{(rig.dir / "got").string()});
  rig.Close();
  rig.Open();
  rig.index->LoadShares();
  EXPECT_EQ(rig.index->GetFileDir(Id("fresh.mp3", 9)), path);
  // An unknown FileID is withdrawn at the server.
  rig.ClearSent();
  EXPECT_EQ(rig.index->GetFileDir("gone.mp3\x03" "1"), "");
  EXPECT_EQ(rig.EntryIds("1"), std::vector<std::string>{"gone.mp3\x03" "1"});
}

// The server names a file in a subfolder of the second shared folder (code
// 33 with 79 "0", through the dispatcher's share_file event): it joins that
// folder and is announced as delivered by "server"; names that would leave
// the folder, missing files and a missing second folder only count failures.
TEST(ShareIndexTest, AFileTheServerNamesJoinsTheSecondSharedFolder) {
  ShareRig rig;
  net::DispatcherEvents events;
  std::vector<ServerFileCounts> seen;
  ShareServerNamedFiles(events, *rig.index, [&seen](ServerFileCounts c) { seen.push_back(c); });
  rig.Song("one/first.mp3");
  rig.Song("Out.mp3");  // beside the shared folders
  events.share_file(net::ToWireText("Early.mp3"), "");
  EXPECT_EQ(rig.index->ServerFiles().failed, 1) << "no second shared folder yet";
  rig.Share((rig.dir / "one").string());
  rig.Share((rig.dir / "two").string());
  rig.ClearSent();
  rig.Song("two/子目录/Named歌.mp3", 7);
  rig.Song("two/Top.mp3", 8);
  struct Case {
    const char* name;
    const char* subfolder;
    bool shared;
  } cases[] = {
      {"Named歌.mp3", "子目录", true}, {"Named歌.mp3", "子目录", true},  // shared already: still OK
      {"Top.mp3", "", true},          {"Missing.mp3", "子目录", false},
      {"Out.mp3", "..", false},       {"../Out.mp3", "", false},
      {"", "子目录", false},           {"first.mp3", "../one", false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(rig.index->AddServerNamedFile(c.name, c.subfolder), c.shared) << c.name << " in " << c.subfolder;
  EXPECT_EQ(rig.index->ServerFiles().added, 3);
  EXPECT_EQ(rig.index->ServerFiles().failed, 1 + 5);
  const auto named = rig.index->FindByFileID(Id("named歌.mp3", 7));
  ASSERT_TRUE(named);
  EXPECT_EQ(named->folder, (rig.dir / "two").string());
  EXPECT_FALSE(rig.index->FindByFileID(Id("out.mp3", 1000)));
  const auto sent = rig.Sent(17);
  ASSERT_EQ(sent.size(), 2u) << "each new file announced once";
  EXPECT_EQ(sent[0].Text(134), "server");
  EXPECT_EQ(sent[0].Text(71), net::ToWireText(Id("named歌.mp3", 7) + "\x01" "Named歌.mp3\x01" "7"));
  // Through the dispatcher's event: wire text in, the counters out.
  rig.Song("two/子目录/Later.mp3", 9);
  events.share_file("Later.mp3", net::ToWireText("子目录"));
  ASSERT_FALSE(seen.empty());
  EXPECT_EQ(seen.back().added, 4);
  EXPECT_TRUE(rig.index->FindByFileID(Id("later.mp3", 9)));
}

TEST(ShareIndexTest, FirstStartSharesTheDefaultFolderAndTheRemoveAllKeepsIt) {
  ShareRig rig;
  rig.index->LoadShares();
  rig.index->WaitIdle();
  const std::string music = (rig.dir / "down" / "音乐").string();
  EXPECT_TRUE(fs::is_directory(music));
  EXPECT_EQ(rig.Sent(12, "3").size(), 1u);
  rig.Song("other/x.mp3");
  rig.Share((rig.dir / "other").string());
  rig.index->RemoveAllShareFolders();
  EXPECT_EQ(rig.index->Group().FolderPaths(), std::vector<std::string>{music});
}

TEST(ShareIndexTest, TheDefaultFolderFollowsTheDownloadFolder) {
  ShareRig rig;
  rig.index->LoadShares();
  rig.index->WaitIdle();
  rig.Song("down/音乐/a.mp3", 21);
  rig.index->RefreshFolder((rig.dir / "down/音乐").string());
  rig.Song("down2/音乐/b.mp3", 22);
  rig.ClearSent();
  rig.index->MoveDefaultShareFolder((rig.dir / "down").string(), (rig.dir / "down2").string());
  rig.index->WaitIdle();
  EXPECT_EQ(rig.index->Group().FolderPaths(),
            std::vector<std::string>{(rig.dir / "down2/音乐").string()});
  EXPECT_EQ(rig.EntryIds("1"), std::vector<std::string>{Id("a.mp3", 21)});
  EXPECT_EQ(rig.EntryIds("0"), std::vector<std::string>{Id("b.mp3", 22)});
  EXPECT_FALSE(rig.index->FindByFileID(Id("a.mp3", 21)));
}

TEST(ShareIndexTest, FolderTreeTextListsTheDefaultFolderThenTheOthersWithSubfolders) {
  testing::TempDir dir;
  fs::create_directories(dir / "s" / "x" / "y");
  fs::create_directories(dir / "s" / "w");
  const std::string s = (dir / "s").string();
  const auto nodes = ShareTreeNodes({s, "/d/音乐"}, "/d/音乐");
  EXPECT_EQ(FolderTreeText(nodes, "/d"), "00/d/音乐\x01" "00" + s + "\x01" "01w\x01" "01x\x01" "02y\x01");
  EXPECT_EQ(FolderTreeText({{100, "deep", false}, {99, "ok", false}}, "/d"), "98ok\x01");
}

TEST(ShareIndexTest, ListingShowsTheFolderItselfAndCountsOnlyTheSharedFolder) {
  ShareRig rig;
  const std::string m = (rig.dir / "m").string();
  rig.Song("m/top.mp3", 1);
  rig.Song("m/sub/inner.mp3", 2);
  rig.Song("m2/other.mp3", 3);
  rig.Share(m);
  rig.Share((rig.dir / "m2").string());
  int count = -1;
  EXPECT_EQ(FolderListingText(rig.index->Group(), m, count), "top.mp3\x01" "1\t");
  EXPECT_EQ(count, 2);
  EXPECT_EQ(FolderListingText(rig.index->Group(), m + "/sub", count), "inner.mp3\x01" "2\t");
  EXPECT_EQ(count, 0);
  EXPECT_EQ(FolderListingText(rig.index->Group(), (rig.dir / "m2").string(), count),
            "other.mp3\x01" "3\t");
  EXPECT_EQ(FolderListingText(rig.index->Group(), "/elsewhere", count), "");
}

// A process killed at random moments while it scans and saves leaves a
// database that opens, and the next start loads a consistent list: no
// FileID twice, every row under its folder, every file really there.
TEST(ShareIndexTest, KillDuringScanOrSaveLeavesAConsistentList) {
  testing::TempDir dir;
  for (int f = 0; f < 4; ++f)
    for (int i = 0; i < 400; ++i)
      testing::WriteFileBytes(dir / ("tree/f" + std::to_string(f)) / ("s" + std::to_string(i) + ".mp3"),
                              std::string(static_cast<std::size_t>(10 + i + 1000 * f), 'x'));
  const fs::path db_file = ClientDatabasePath(dir / "user");
  for (int round = 0; round < 5; ++round) {
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      ClientDatabase db;
      if (!db.OpenDatabase(db_file, "pw")) _exit(3);
      ShareIndexHooks hooks;
      hooks.sleep = [](std::chrono::milliseconds, std::stop_token) {};
      ShareIndex index(db, {}, hooks);
      index.SetDownloadFolder((dir / "down").string());
      index.LoadShares();
      for (int pass = 0;; ++pass) {
        for (int f = 0; f < 4; ++f) {
          const std::string folder = (dir / ("tree/f" + std::to_string(f))).string();
          if (index.AddShareFolder(folder) != AddFolderResult::kAdded) index.RefreshFolder(folder);
        }
        index.WaitIdle();
        index.RemoveShareFolder((dir / ("tree/f" + std::to_string(pass % 4))).string());
      }
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(300 + 150 * round));
    kill(child, SIGKILL);
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_TRUE(WIFSIGNALED(status));
    ClientDatabase db;
    ASSERT_TRUE(db.OpenDatabase(db_file, "pw")) << db.LastError();
    ShareIndex index(db, {}, {});
    index.SetDownloadFolder((dir / "down").string());
    index.LoadShares();
    index.WaitIdle();
    std::set<std::string> folders;
    for (const std::string& folder : index.Group().FolderPaths()) folders.insert(folder);
    std::size_t rows = 0;
    db.Query("select FolderName, FileDir from MyShareFile", {}, [&](const DbRow& row) {
      ++rows;
      EXPECT_TRUE(folders.count(DbText(row[0]))) << DbText(row[0]);
      EXPECT_EQ(DbText(row[1]).rfind(DbText(row[0]) + "/", 0), 0u);
    });
    for (const TAFile& file : index.Group().AllFiles()) {
      EXPECT_TRUE(fs::exists(file.path)) << file.path;
      EXPECT_TRUE(folders.count(file.folder));
    }
    EXPECT_EQ(index.CountFiles(), rows);
    EXPECT_LE(rows, 1600u);
  }
}

}  // namespace
}  // namespace corvane::share

namespace corvane::share {
namespace {

TEST(SyncScheduleTest, LoginAsksOrThePeriodPassed) {
  struct Case {
    bool asks;
    std::optional<int> days;
    std::size_t files;
    bool sync, write;
  };
  for (const Case c : {Case{false, 3, 10, false, false}, Case{true, 3, 10, true, true},
                       Case{false, 7, 10, false, false}, Case{false, 8, 10, true, true},
                       Case{false, std::nullopt, 10, false, true},
                       Case{true, 3, 5001, false, false}, Case{true, 3, 5000, true, true},
                       Case{false, 30, 5001, false, false}, Case{false, 31, 5001, true, true}}) {
    const SyncDecision d = DecideLoginSync(c.asks, c.days, c.files);
    EXPECT_EQ(d.sync, c.sync) << c.asks << " " << c.days.value_or(-1) << " " << c.files;
    EXPECT_EQ(d.write_date, c.write) << c.asks << " " << c.days.value_or(-1) << " " << c.files;
  }
}

}  // namespace
}  // namespace corvane::share
