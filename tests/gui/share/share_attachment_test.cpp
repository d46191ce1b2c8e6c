// The share index inside the running client, against the real server: login
// opens the account's local database; a database that cannot be opened asks
// about the driver (whose installer the browser saves into the download folder
// from the server's site on "是") and the client goes on with an empty share
// list.

#include <gtest/gtest.h>

#include <QTabWidget>
#include <QTest>
#include <fstream>
#include <sstream>

#include "app/recording_dialogs.h"
#include "app/ui/main_form.h"
#include "browser/ui/browser_attachment.h"
#include "browser/ui/page_downloads.h"
#include "browser/ui/web_form_main.h"
#include "client_folders.h"
#include "integration/server_process.h"
#include "net/ui/corvane_client.h"
#include "client/ui/compose_client.h"
#include "share/client_database.h"
#include "share/ui/share_attachment.h"

namespace corvane::share::ui {
namespace {
using corvane::testing::ServerProcess;
using corvane::testing::TempDir;
namespace fs = std::filesystem;

class ShareAttachmentTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(server.Start());
    corvane::testing::UseClientFolders(dir.path());
    const auto made = server.Admin({"create-account", "--account", "10000", "--password", "demo"});
    ASSERT_EQ(made.exit_code, 0) << made.err;
  }
  void TearDown() override { client.reset(); }

  void LogIn() {
    const net::ui::ClientSetup setup = corvane::testing::TestClientSetup(dir.path());
    client = std::make_unique<net::ui::TCorvaneClient>(setup, dialogs);
    parts = client::ui::ComposeClient(*client);
    share = parts.share;
    corvane::testing::SaveAutoLogin(*client, server.MainPort(), "10000", "demo");
    client->Open();
    client->StartLogin();
    ASSERT_TRUE(QTest::qWaitFor([&] { return client->MainForm().StartupComplete(); }, 30000));
  }

  fs::path DatabaseFile() const { return dir / "home" / "10000" / "Data" / "Client.mdb"; }

  ServerProcess server;
  TempDir dir;
  app::ui::RecordingDialogs dialogs;
  std::unique_ptr<net::ui::TCorvaneClient> client;
  client::ui::ComposedParts parts;
  TShareAttachment* share = nullptr;
};

TEST_F(ShareAttachmentTest, LoginOpensTheAccountsDatabase) {
  LogIn();
  EXPECT_TRUE(share->DatabaseOpen());
  EXPECT_TRUE(fs::is_regular_file(DatabaseFile()));
  EXPECT_TRUE(dialogs.questions.empty());
}

std::string ReadBytes(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::stringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

TEST_F(ShareAttachmentTest, YesToTheDriverQuestionSavesTheInstallerInTheDownloadFolder) {
  const std::string installer(300'000, 'm');
  fs::create_directories(server.DataDir() / "site" / "download");
  std::ofstream(server.DataDir() / "site" / "download" / "mdac_typ.exe", std::ios::binary) << installer;
  const std::string site = "http://127.0.0.1:" + std::to_string(server.HttpPort());
  setenv("CORVANE_SITE_URL", site.c_str(), 1);
  fs::create_directories(DatabaseFile().parent_path());
  std::ofstream(DatabaseFile(), std::ios::binary) << std::string(4096, 'x');
  // A file of the same name is already there: it is kept, the installer
  // takes the next free name.
  const fs::path downloads = dir / "downloads";
  fs::create_directories(downloads);
  std::ofstream(downloads / "mdac_typ.exe", std::ios::binary) << "older";
  dialogs.answer_yes = true;
  LogIn();
  EXPECT_FALSE(share->DatabaseOpen());
  ASSERT_FALSE(dialogs.questions.empty());
  EXPECT_EQ(dialogs.questions[0].title, QString::fromUtf8(kDbDriverTitle));
  EXPECT_EQ(client->MainForm().Pages().currentWidget()->objectName(), QStringLiteral("webPage"));
  const fs::path saved = downloads / "mdac_typ(1).exe";
  // The engine starts its first page slowly on a busy machine: generous waits.
  EXPECT_TRUE(QTest::qWaitFor([&] { return ReadBytes(saved) == installer; }, 120000)) << ReadBytes(saved).size();
  EXPECT_EQ(ReadBytes(downloads / "mdac_typ.exe"), "older");
  browser::ui::TWebFormMain* browser = parts.browser->BrowserIfMade();
  ASSERT_NE(browser, nullptr);
  EXPECT_TRUE(QTest::qWaitFor([&] { return browser->Downloads()->ActiveCount() == 0; }, 60000));
  // Nothing but the two files: no name taken from elsewhere, no leftovers.
  int files = 0;
  for ([[maybe_unused]] const auto& entry : fs::directory_iterator(downloads)) ++files;
  EXPECT_EQ(files, 2);
}

TEST_F(ShareAttachmentTest, AnUnreadableDatabaseAsksAboutTheDriverAndTheClientGoesOn) {
  fs::create_directories(DatabaseFile().parent_path());
  std::ofstream(DatabaseFile(), std::ios::binary) << std::string(4096, 'x');
  dialogs.answer_yes = false;
  LogIn();
  EXPECT_FALSE(share->DatabaseOpen());
  ASSERT_EQ(dialogs.questions.size(), 1u);
  EXPECT_EQ(dialogs.questions[0].text, QString::fromUtf8(kDbDriverQuestion));
  EXPECT_EQ(dialogs.questions[0].title, QString::fromUtf8(kDbDriverTitle));
  EXPECT_EQ(share->Index().CountFiles(), 0u);
  EXPECT_TRUE(client->MainForm().isVisible());
  // The file that could not be read is left as it was.
  EXPECT_EQ(fs::file_size(DatabaseFile()), 4096u);
}

}  // namespace
}  // namespace corvane::share::ui
