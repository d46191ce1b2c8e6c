// Two windowed clients and the command line on one real server, the way users
// meet: A shares a folder from its shares page; B finds A's song by keyword
// on its search page and downloads it while the transfer page shows the
// progress, and the file arrives byte-identical; the command line's `get` of
// another of A's songs, with no source named, downloads from A's window; B
// browses A's folders on the friend shares page; the download costs B a
// point and earns A one.

#include <QComboBox>
#include <QTreeWidget>
#include <future>

#include "contacts/ui/friend_page.h"
#include "share/file_id.h"
#include "share/ui/friend_shares_page.h"
#include "share/ui/search_page.h"
#include "share/ui/shares_page.h"
#include "share/ui/transfers_page.h"
#include "share_client_rig.h"

namespace corvane::share::ui {
namespace {
namespace fs = std::filesystem;
using corvane::testing::ReadFileBytes;
using corvane::testing::WriteFileBytes;
using testing::RunningClient;

std::string SongBytes(std::size_t size, char seed) {
  std::string bytes(size, '\0');
  for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>(seed + i * 13 + i / 1024);
  return bytes;
}

class ShareScenarioTest : public testing::ShareClientRig {
 protected:
  std::vector<std::string> CliLogin(const std::string& account, const fs::path& home) const {
    return {"--home", home.string(), "--server", "127.0.0.1:" + std::to_string(server.MainPort()),
            "--account", account, "--password", "demo"};
  }

  // Runs the command line while this thread keeps serving the windows.
  corvane::testing::ProcessRun RunCli(std::vector<std::string> words) {
    auto run = std::async(std::launch::async, [words] { return corvane::testing::RunProcess(CORVANE_CLI_BINARY, words); });
    while (run.wait_for(std::chrono::milliseconds(0)) != std::future_status::ready) QTest::qWait(50);
    return run.get();
  }

  std::int64_t ServerPoints(const std::string& account) {
    const auto run = RunCli([&] {
      auto words = CliLogin(account, dir / ("points-" + account));
      words.push_back("login");
      return words;
    }());
    const std::size_t at = run.out.find("points ");
    return at == std::string::npos ? -1 : std::stoll(run.out.substr(at + 7));
  }
};

TEST_F(ShareScenarioTest, TwoWindowsAndTheCommandLineShareSearchDownloadBrowseAndScore) {
  ASSERT_EQ(server.Admin({"create-account", "--account", "10002", "--password", "demo"}).exit_code, 0);
  const std::int64_t a_points = ServerPoints("10000");
  ASSERT_GE(a_points, 0);

  const fs::path music = dir / "a-music";
  const std::string song = SongBytes(1200 * 1024 + 5, 's');  // costs one point
  const std::string other = SongBytes(150 * 1024 + 1, 't');
  WriteFileBytes(music / "Silver Rain.mp3", song);
  WriteFileBytes(music / "live" / "Copper Wind.mp3", other);
  RunningClient a;
  LogIn(a, "10000");
  RunningClient b;
  LogIn(b, "10001");

  // A shares the folder from its shares page.
  dialogs.folder_answer = QString::fromStdString(music.string());
  a.Transfers().SharesPage()->AddFolder();
  ASSERT_TRUE(QTest::qWaitFor([&] { return a.Index().CountFiles(music.string()) == 2 && !a.Index().Busy(); }, 15000));

  // B finds it by keyword and downloads it from the search page.
  const fs::path b_downloads = dir / "b-downloads";
  b.client->Options().user.default_download_dir = false;
  b.client->Options().user.download_dir = b_downloads.string();
  const std::int64_t b_points = b.client->State().PointsTotal();
  TSearchPage& search = *b.Transfers().SearchPage();
  bool found = false;
  for (int attempt = 0; attempt < 20 && !found; ++attempt) {
    ASSERT_TRUE(QTest::qWaitFor([&] { return search.SearchAllowed(); }, 5000));
    search.KeywordBox()->setEditText(QStringLiteral("silver"));
    search.KeywordSearch();
    ASSERT_TRUE(QTest::qWaitFor([&] { return search.Lists().Current()->done; }, 15000));
    found = search.Lists().Current()->results.size() == 1;
  }
  ASSERT_TRUE(found);
  search.Results()->setCurrentItem(search.Results()->topLevelItem(0));
  search.DownloadFocused(false);

  TTransfersPage& transfers = *b.Transfers().TransfersPage();
  const fs::path arrived = b_downloads / "音乐" / "Silver Rain.mp3";
  const std::string id = MakeFileID("Silver Rain.mp3", song.size());
  bool progress_shown = false;
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        if (QTreeWidgetItem* row = transfers.Downloads()->topLevelItem(0);
            row && row->text(0) == QStringLiteral("Silver Rain.mp3") && !row->text(3).isEmpty())
          progress_shown = true;
        return fs::exists(arrived) && !b.Transfers().Transfer().GetDownloadProgress(id);
      },
      90000));
  EXPECT_TRUE(progress_shown);
  EXPECT_EQ(ReadFileBytes(arrived), song);
  EXPECT_EQ(b.client->State().PointsTotal(), b_points - 1);

  // The command line finds A's other song through the server and gets it
  // from A's window.
  const fs::path cli_copy = dir / "cli" / "Copper Wind.mp3";
  auto get = CliLogin("10002", dir / "cli-home");
  for (const std::string& word : {std::string("get"), std::string("Copper Wind.mp3"), std::to_string(other.size()),
                                  std::string("--dest"), cli_copy.string()})
    get.push_back(word);
  const auto got = RunCli(get);
  EXPECT_EQ(got.exit_code, 0) << got.out << got.err;
  EXPECT_EQ(ReadFileBytes(cli_copy), other);

  // B browses A's folders as a friend.
  MakeFriend(a, "10001");
  MakeFriend(b, "10000");
  contacts::ui::TFriendTree& tree = b.parts.contacts->Page()->Tree();
  ASSERT_TRUE(QTest::qWaitFor([&] { return tree.UserItem("10000") != nullptr; }, 10000));
  tree.setCurrentItem(tree.UserItem("10000"));
  TFriendSharesPage& friends = *b.Transfers().FriendSharesPage();
  ASSERT_TRUE(QTest::qWaitFor([&] { return friends.FolderNode((music / "live").string()) != nullptr; }, 15000));
  friends.Folders()->setCurrentItem(friends.FolderNode((music / "live").string()));
  ASSERT_TRUE(QTest::qWaitFor([&] { return friends.Files()->topLevelItemCount() == 1; }, 15000));
  EXPECT_EQ(friends.Files()->topLevelItem(0)->text(0), QStringLiteral("Copper Wind.mp3"));

  // A earned a point for the megabyte it gave B.
  EXPECT_TRUE(QTest::qWaitFor([&] { return ServerPoints("10000") == a_points + 1; }, 10000));
}

}  // namespace
}  // namespace corvane::share::ui
