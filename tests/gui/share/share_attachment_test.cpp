// The share index inside the running client, against the real server: login
// opens the account's local database; a database that cannot be opened asks
// about the driver and the client goes on with an empty share list.

#include <gtest/gtest.h>

#include <QTest>
#include <fstream>

#include "app/recording_dialogs.h"
#include "app/ui/main_form.h"
#include "client_folders.h"
#include "integration/server_process.h"
#include "net/ui/corvane_client.h"
#include "client/ui/compose_client.h"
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
    share = client::ui::ComposeClient(*client).share;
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
  TShareAttachment* share = nullptr;
};

TEST_F(ShareAttachmentTest, LoginOpensTheAccountsDatabase) {
  LogIn();
  EXPECT_TRUE(share->DatabaseOpen());
  EXPECT_TRUE(fs::is_regular_file(DatabaseFile()));
  EXPECT_TRUE(dialogs.questions.empty());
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
