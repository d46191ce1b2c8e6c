// The update package passed between clients, with real processes: the real
// server publishes a signed release holding the real client program; a
// client that runs the newest version keeps the package in its update folder
// and serves it; an older client downloads it from that peer over loopback
// UDP, verifies it, and at its exit the upgrade program it unpacked installs
// itself and the new files into the older client's program folder. A package
// changed on the serving peer is refused: deleted, nothing unpacked or run.

#include <gtest/gtest.h>

#include <QTest>
#include <cstdlib>
#include <memory>

#include "app/global_option.h"
#include "app/recording_dialogs.h"
#include "app/ui/main_form.h"
#include "client/ui/compose_client.h"
#include "client_folders.h"
#include "integration/test_client.h"
#include "net/ui/corvane_client.h"
#include "net/wire_text.h"
#include "platform/instance_lock.h"
#include "release_fixture.h"
#include "share/ui/transfer_attachment.h"
#include "updater/release_update.h"

namespace corvane::updater {
namespace {
namespace fs = std::filesystem;
using corvane::testing::ReadFileBytes;
using corvane::testing::WriteFileBytes;

constexpr const char* kUpgradeDone = "升级成功,请重启岚川进行更新!";

// True while some process runs `program`.
bool Running(const fs::path& program) {
  std::error_code ec;
  for (const fs::directory_entry& entry : fs::directory_iterator("/proc", ec)) {
    std::error_code unreadable;
    if (fs::read_symlink(entry.path() / "exe", unreadable) == program) return true;
  }
  return false;
}

struct PeerClient {
  std::unique_ptr<net::ui::TCorvaneClient> client;
  client::ui::ComposedParts parts;
  fs::path home;  // its program folder
  int terminations = 0;
};

class PeerUpdateTest : public corvane::testing::ReleaseFixture {
 protected:
  void SetUp() override {
    ReleaseFixture::SetUp();
    corvane::testing::UseClientFolders(dir.path());
    setenv("CORVANE_SITE_URL", SiteUrl().c_str(), 1);
    for (const char* account : {"10000", "10001", "10002"})
      ASSERT_EQ(server.Admin({"create-account", "--account", account, "--password", "demo"}).exit_code, 0);
  }

  void PublishLatestVersion(const std::string& version) {
    WriteFileBytes(dir / "NewVer.ini", "[Ver]\nUpType=1\nVer=" + version + "\n");
    const auto run = server.Admin({"publish", "version", (dir / "NewVer.ini").string()});
    ASSERT_EQ(run.exit_code, 0) << run.err;
  }

  // The release: the real client program (without its symbols, to keep the
  // package small) and a file the installed version does not have yet.
  void PublishClientRelease() {
    const fs::path folder = dir / "release";
    fs::create_directories(folder);
    const std::string strip = "strip -o '" + (folder / "corvane").string() + "' '" CORVANE_CLIENT_BINARY "'";
    ASSERT_EQ(std::system(strip.c_str()), 0);
    WriteFileBytes(folder / "Readme-1003.txt", "what is new in 1.003\n");
    ASSERT_TRUE(ZipFolder(dir / "release.zip", folder));
    PublishSigned(dir / "release.zip");
    package_size = fs::file_size(server.DataDir() / "site" / "NewVer" / "Corvane.rar");
  }

  // A composed client of `account` with its own program folder, logged in and shown.
  void LogIn(PeerClient& peer, const std::string& account, const std::string& home) {
    peer.home = dir / home;
    net::ui::ClientSetup setup = corvane::testing::TestClientSetup(dir.path(), "sys" + account);
    setup.program_folder = peer.home;
    setup.program_file = peer.home / "corvane";
    setup.terminate = [&peer] { ++peer.terminations; };
    peer.client = std::make_unique<net::ui::TCorvaneClient>(setup, dialogs);
    peer.parts = client::ui::ComposeClient(*peer.client);
    corvane::testing::SaveAutoLogin(*peer.client, server.MainPort(), account, "demo");
    peer.client->Open();
    peer.client->StartLogin();
    ASSERT_TRUE(QTest::qWaitFor([&] { return peer.client->MainForm().StartupComplete(); }, 30000));
  }

  // The holders the server names for the package, as a third user asks.
  std::string PackageHolders() {
    if (!observer) {
      observer = std::make_unique<corvane::testing::TestClient>(server);
      EXPECT_TRUE(net::IsReplyOk(observer->Login(10002, "demo")));
    }
    const std::string file_id = "corvane.rar\x03" + std::to_string(package_size);
    const net::Bytes reply = observer->ToMain(
        net::RecordBuilder(12).Add(51, "10002").Add(70, "2").Add(72, file_id).Add(59, "2").Take());
    return corvane::testing::ReplyField(reply, 133);
  }
  std::string KeywordResults(const std::string& word) {
    const net::Bytes reply =
        observer->ToMain(net::RecordBuilder(12).Add(51, "10002").Add(70, "2").Add(72, word).Add(59, "1").Take());
    return corvane::testing::ReplyField(reply, 133);
  }

  // Client A runs the newest version: it fetches the package from the site,
  // keeps it in its update folder and the server names it as a holder. Then
  // a newer version is announced, so the next client to log in is older.
  void StartNewestPeer() {
    PublishClientRelease();
    PublishLatestVersion("1.002");
    // A holder the server names is paced by the bandwidth its user allows
    // (40 KB/s unless set); the sanitizer build's program makes a package of
    // many megabytes, so this user allows more.
    WriteFileBytes(dir / "home" / "10000" / app::kOptionFileName, "[Options]\r\nMaxBandWidth=2000\r\n");
    LogIn(newest, "10000", "a");
    const fs::path kept = newest.home / "Up" / "Corvane.rar";
    ASSERT_TRUE(QTest::qWaitFor([&] { return PackageHolders().find("\x02" "10000") != std::string::npos; }, 20000))
        << "the server never named the newest client as a holder";
    EXPECT_EQ(ReadFileBytes(kept), ReadFileBytes(server.DataDir() / "site" / "NewVer" / "Corvane.rar"));
    PublishLatestVersion("1.003");
  }

  void PrepareOlderInstallation() {
    WriteFileBytes(dir / "b" / "corvane", "the old program\n");
    WriteFileBytes(dir / "b" / "CVOption3.ini", "kept settings\n");
  }

  // The download of the package: a minute, and a second more for each
  // 100 KB (the sanitizer build's package is many megabytes and each of its
  // blocks costs more).
  int PackageWaitMs() const { return 60000 + static_cast<int>(package_size / 100); }

  bool Told(const char* text) const {
    for (const auto& message : dialogs.messages)
      if (message.text == QString::fromUtf8(text)) return true;
    return false;
  }

  app::ui::RecordingDialogs dialogs;
  std::uintmax_t package_size = 0;
  std::unique_ptr<corvane::testing::TestClient> observer;
  PeerClient newest;
  PeerClient older;
};

TEST_F(PeerUpdateTest, OlderClientGetsThePackageFromANewerPeerAndTheHandOverInstallsItAtExit) {
  ASSERT_NO_FATAL_FAILURE(StartNewestPeer());
  EXPECT_EQ(KeywordResults("corvane"), "") << "the package is no shared file";
  PrepareOlderInstallation();
  // The client the hand-over starts ends at once: the updater's lock is held.
  const std::optional<platform::NamedLock> updater_running = platform::NamedLock::TryAcquire(kUpdaterLockName);
  ASSERT_TRUE(updater_running.has_value());

  LogIn(older, "10001", "b");
  ASSERT_TRUE(QTest::qWaitFor([&] { return older.terminations > 0; }, PackageWaitMs()))
      << "the older client never closed";
  EXPECT_TRUE(Told(kUpgradeDone));
  EXPECT_EQ(newest.terminations, 0);
  // The hand-over runs as its own process once the older client is gone.
  const std::string new_program = ReadFileBytes(dir / "release" / "corvane");
  ASSERT_TRUE(QTest::qWaitFor([&] { return ReadFileBytes(older.home / "corvane") == new_program; }, 30000))
      << "the hand-over did not install the new program";
  ASSERT_TRUE(QTest::qWaitFor([&] { return fs::exists(older.home / "Readme-1003.txt"); }, 10000));
  EXPECT_EQ(ReadFileBytes(older.home / "Readme-1003.txt"), "what is new in 1.003\n");
  EXPECT_EQ(ReadFileBytes(older.home / "CVOption3.ini"), "kept settings\n");
  EXPECT_TRUE((fs::status(older.home / "corvane").permissions() & fs::perms::owner_exec) != fs::perms::none);
  // The hand-over started the installed client before it ended (the start
  // returns once the program runs); that client ends at once while the
  // updater's lock is held, so none outlives the test.
  EXPECT_TRUE(QTest::qWaitFor([&] { return !Running(older.home / "Up" / "NewUpCorvane"); }, 20000));
  EXPECT_TRUE(QTest::qWaitFor([&] { return !Running(older.home / "corvane"); }, 20000));
}

TEST_F(PeerUpdateTest, PackageChangedOnTheServingPeerIsDeletedAndNeverUnpacked) {
  ASSERT_NO_FATAL_FAILURE(StartNewestPeer());
  // Same name and size, one byte changed: what a hostile holder could serve.
  const fs::path kept = newest.home / "Up" / "Corvane.rar";
  std::string bytes = ReadFileBytes(kept);
  bytes[bytes.size() / 2] ^= 0x01;
  WriteFileBytes(kept, bytes);
  PrepareOlderInstallation();

  LogIn(older, "10001", "b");
  share::ui::TTransferAttachment& transfers = *older.parts.transfers;
  ASSERT_TRUE(QTest::qWaitFor([&] { return transfers.Counters().finished > 0; }, PackageWaitMs()))
      << "the package was never downloaded";
  const fs::path update_folder = older.home / "Up";
  ASSERT_TRUE(QTest::qWaitFor([&] { return fs::is_empty(update_folder); }, 10000))
      << "the refused package was not deleted";
  QTest::qWait(500);
  EXPECT_TRUE(fs::is_empty(update_folder)) << "nothing was unpacked";
  EXPECT_FALSE(Told(kUpgradeDone));
  EXPECT_EQ(older.terminations, 0);
  older.client->MainForm().Quit();
  ASSERT_EQ(older.terminations, 1);
  QTest::qWait(1000);
  EXPECT_EQ(ReadFileBytes(older.home / "corvane"), "the old program\n") << "no upgrade program ran";
  EXPECT_FALSE(fs::exists(older.home / "Readme-1003.txt"));
}

}  // namespace
}  // namespace corvane::updater
