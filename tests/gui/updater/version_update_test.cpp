// The whole update with real processes: the real server publishes a newer
// version file and a signed release; the client's version check shows the
// notice and starts the installed lofthaul (run unattended), which downloads,
// verifies and unpacks the release into the program folder and starts the new
// client program, which reports the new version.

#include <gtest/gtest.h>

#include <QTest>
#include <fstream>

#include "app/recording_dialogs.h"
#include "client_folders.h"
#include "net/ui/corvane_client.h"
#include "release_fixture.h"

namespace corvane::updater {
namespace {
namespace fs = std::filesystem;
using app::ui::RecordingDialogs;
using corvane::testing::WriteFileBytes;

class VersionUpdateTest : public corvane::testing::ReleaseFixture {
 protected:
  void SetUp() override {
    ReleaseFixture::SetUp();
    corvane::testing::UseClientFolders(dir.path());
    setenv("CORVANE_SITE_URL", SiteUrl().c_str(), 1);
    install = dir / "home";
    // The program folder holds lofthaul as it is installed; the wrapper only
    // makes it run without a window.
    fs::create_directories(install);
    fs::copy_file(CORVANE_LOFTHAUL_BINARY, install / "lofthaul.bin");
    WriteFileBytes(install / "lofthaul",
                   "#!/bin/sh\nexec \"$(dirname \"$0\")/lofthaul.bin\" --unattended 2>>\"$(dirname \"$0\")/lofthaul.log\"\n");
    fs::permissions(install / "lofthaul", fs::perms::owner_all);
  }

  void PublishVersionFile(const std::string& text) {
    WriteFileBytes(dir / "NewVer.ini", text);
    const auto run = server.Admin({"publish", "version", (dir / "NewVer.ini").string()});
    ASSERT_EQ(run.exit_code, 0) << run.err;
  }

  // A client at the login window (no saved login) whose version check has run.
  std::unique_ptr<net::ui::TCorvaneClient> StartClient() {
    net::ui::ClientSetup setup = corvane::testing::TestClientSetup(dir.path());
    setup.terminate = [this] { ++terminations; };
    auto client = std::make_unique<net::ui::TCorvaneClient>(setup, dialogs);
    client->Options().login.server = "127.0.0.1:" + std::to_string(server.MainPort());
    client->Open();
    client->StartLogin();
    return client;
  }

  RecordingDialogs dialogs;
  int terminations = 0;
};

TEST_F(VersionUpdateTest, NewerVersionStartsLofthaulWhichInstallsAndStartsTheNewClient) {
  PublishVersionFile("[Ver]\nUpType=2\nVer=1.003\n");
  PublishSigned(MakeReleaseArchive("1003"));
  auto client = StartClient();
  ASSERT_TRUE(QTest::qWaitFor([this] { return terminations > 0; }, 15000));
  ASSERT_EQ(dialogs.messages.size(), 1u);
  EXPECT_EQ(dialogs.messages[0].text,
            QStringLiteral("Corvane有最新版本可下载,请下载更新!\r\n\r\n注意:请在下载完成前把其它打开的Corvane退出!"));
  EXPECT_EQ(dialogs.messages[0].title, QStringLiteral("更新版本"));
  EXPECT_EQ(StartedVersion(std::chrono::seconds(30)), "1003")
      << corvane::testing::ReadFileBytes(install / "lofthaul.log");
  EXPECT_EQ(corvane::testing::ReadFileBytes(install / "Radio" / "Radiohot.ini"), "[ver]\nver=1003\n");
}

TEST_F(VersionUpdateTest, WithoutTheLoginWindowTheMainWindowTellsIt) {
  PublishVersionFile("[Ver]\nUpType=2\nVer=1.003\n");
  PublishSigned(MakeReleaseArchive("1003"));
  ASSERT_EQ(server.Admin({"create-account", "--account", "10000", "--password", "pw"}).exit_code, 0);
  net::ui::ClientSetup setup = corvane::testing::TestClientSetup(dir.path());
  setup.terminate = [this] { ++terminations; };
  net::ui::TCorvaneClient client(setup, dialogs);
  corvane::testing::SaveAutoLogin(client, server.MainPort(), "10000", "pw");
  client.Open();
  client.StartLogin();
  ASSERT_TRUE(QTest::qWaitFor([this] { return terminations > 0; }, 15000));
  ASSERT_FALSE(dialogs.messages.empty());
  EXPECT_EQ(dialogs.messages[0].text,
            QStringLiteral("岚川有最新版本可下载,请下载更新!\r\n\r\n注意:请在下载完成前把其它打开的岚川退出!"));
  EXPECT_EQ(dialogs.messages[0].title, QStringLiteral("更新版本"));
  EXPECT_EQ(StartedVersion(std::chrono::seconds(30)), "1003");
}

TEST_F(VersionUpdateTest, ReleaseWithAForeignSignatureIsNeverInstalled) {
  PublishVersionFile("[Ver]\nUpType=2\nVer=1.004\n");
  ASSERT_TRUE(SignPackage(MakeReleaseArchive("1004"), dir / "foreign.rar", NewSigningKeys().secret_hex));
  PlaceOnSite(corvane::testing::ReadFileBytes(dir / "foreign.rar"));
  auto client = StartClient();
  ASSERT_TRUE(QTest::qWaitFor([this] { return terminations > 0; }, 15000));
  // lofthaul tells the failure on its output and leaves the folder as it was.
  ASSERT_TRUE(QTest::qWaitFor(
      [this] { return corvane::testing::ReadFileBytes(install / "lofthaul.log").find("更新失败") != std::string::npos; },
      30000));
  EXPECT_EQ(StartedVersion(std::chrono::milliseconds(300)), "");
  EXPECT_FALSE(fs::exists(install / "corvane"));
  EXPECT_FALSE(fs::exists(install / "Radio"));
}

TEST_F(VersionUpdateTest, NoNewerVersionStartsNothing) {
  PublishVersionFile("[Ver]\nUpType=1\nVer=1.009\n");
  PublishSigned(MakeReleaseArchive("1009"));
  auto client = StartClient();
  QTest::qWait(1500);
  EXPECT_EQ(terminations, 0);
  EXPECT_TRUE(dialogs.messages.empty());
  EXPECT_FALSE(fs::exists(install / "lofthaul.log"));
}

}  // namespace
}  // namespace corvane::updater
