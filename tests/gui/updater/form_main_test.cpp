// lofthaul's window against the real server's site: a signed release is
// downloaded, installed and the client started; an unsigned, foreign-signed or
// damaged release, or none at all, ends with the failure message and nothing
// unpacked.

#include "updater/ui/form_main.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QSignalSpy>
#include <QTest>
#include <algorithm>
#include <optional>

#include "app/recording_dialogs.h"
#include "release_fixture.h"
#include "updater/release_update.h"

namespace corvane::updater::ui {
namespace {
namespace fs = std::filesystem;
using app::ui::RecordingDialogs;
using corvane::testing::ReadFileBytes;
using corvane::testing::ReleaseFixture;

// Whole texts the window hands to the dialogs on success and on failure; the tests compare them
// exactly, so any change to the window's wording must be copied here.
const QString kUpdatedText = QStringLiteral("恭喜!!岚川(Corvane)P2P浏览器成功更新为最新版本!");
const QString kFailedText = QStringLiteral("更新失败,无法下载指定的文件,请稍后再运行此下载程序更新!");

// Every test gets a fresh server, trusted key pair and empty install folder from the fixture, and
// builds its own window, so nothing carries over between runs.
class FormMainTest : public ReleaseFixture {
 protected:
  // Starts from the program's own default setup, so the site address and trusted public key come
  // from the environment the fixture set; only the folder is moved into the test's directory.
  LofthaulSetup Setup() const {
    LofthaulSetup setup = DefaultLofthaulSetup();  // what the program uses, but in the test's folder
    setup.folder = install;
    return setup;
  }

  // Runs the window until it ends; its outcome, or nullopt when it never ends.
  std::optional<int> RunWindow(TFormMain& form) {
    // The spy is attached before show(), because the window may start working as soon as it is
    // shown and could emit Finished before a later spy exists.
    QSignalSpy finished(&form, &TFormMain::Finished);
    form.show();
    // Waits up to 20 seconds while processing events; returning nullopt makes a hung window fail
    // the caller's comparison instead of reading from an empty spy.
    if (!finished.wait(20000)) return std::nullopt;
    // Only the first argument of the first Finished emission counts; any later emission is
    // ignored.
    return finished.at(0).at(0).toInt();
  }

  // What lies in lofthaul's folder besides the downloaded archive.
  std::vector<std::string> Installed() const {
    // Paths are made relative to install and sorted, so the result does not depend on iteration
    // order; directories are listed too, so a release that only created a folder still counts; the
    // archive's name is skipped at any depth, since only unpacked files matter.
    std::vector<std::string> names;
    for (const auto& entry : fs::recursive_directory_iterator(install))
      if (entry.path().filename() != kReleaseTarget) names.push_back(entry.path().lexically_relative(install).string());
    std::sort(names.begin(), names.end());
    return names;
  }

  RecordingDialogs dialogs;
};

TEST_F(FormMainTest, DefaultSetupTakesTheSiteAndTheTrustedKeyFromTheSettings) {
  const LofthaulSetup setup = DefaultLofthaulSetup();
  EXPECT_EQ(setup.release_url, SiteUrl() + "/NewVer/Corvane.rar");
  EXPECT_EQ(setup.home_page, SiteUrl() + "/");
  EXPECT_EQ(setup.public_key, keys.public_hex);
  unsetenv("CORVANE_SITE_URL");
  EXPECT_EQ(ReleaseUrl(dir / "no-options"), "http://127.0.0.1:8080/NewVer/Corvane.rar");
  corvane::testing::WriteFileBytes(dir / "sys" / "CVOption3.ini", "[Options]\nCVServer1=10.1.2.3:7000\n");
  EXPECT_EQ(ReleaseUrl(dir / "sys"), "http://10.1.2.3:8080/NewVer/Corvane.rar");
}

TEST_F(FormMainTest, SignedReleaseIsInstalledAndTheClientStarted) {
  PublishSigned(MakeReleaseArchive("1003"));
  // The published file's size is read before the run so Total and the progress label can be
  // checked against it.
  const std::uint64_t size = fs::file_size(server.DataDir() / "site" / "NewVer" / "Corvane.rar");
  TFormMain form(Setup(), dialogs);
  EXPECT_EQ(form.windowTitle(), QStringLiteral("岚川在线更新"));
  EXPECT_EQ(form.size(), QSize(340, 102));
  EXPECT_EQ(RunWindow(form), kUpdated);
  ASSERT_EQ(dialogs.messages.size(), 1u);
  EXPECT_EQ(dialogs.messages[0].text, kUpdatedText);
  EXPECT_EQ(dialogs.messages[0].title, QStringLiteral("更新成功"));
  EXPECT_EQ(StartedVersion(), "1003");
  EXPECT_EQ(ReadFileBytes(install / "Radio" / "Radiohot.ini"), "[ver]\nver=1003\n");
  // Total is exactly the served file's size and Received reaches it, e.g. 5000 and 5000 for a
  // 5000-byte package, which the label then shows as "5000/5000 字节".
  EXPECT_EQ(form.Total(), static_cast<std::int64_t>(size));
  EXPECT_EQ(form.Received(), form.Total());
  EXPECT_EQ(form.findChild<QLabel*>(QStringLiteral("lbDownPos"))->text(),
            QStringLiteral("%1/%1 字节").arg(size));
  // After finishing, the window is no longer visible.
  EXPECT_FALSE(form.isVisible());
}

TEST_F(FormMainTest, RefusedReleasesShowTheFailureAndUnpackNothing) {
  const fs::path archive = MakeReleaseArchive("1004");
  const std::string plain = ReadFileBytes(archive);
  const fs::path foreign = dir / "foreign.rar";
  // Signed correctly but with a freshly made key the window does not trust, so the signature is
  // valid yet must still be refused.
  ASSERT_TRUE(SignPackage(archive, foreign, NewSigningKeys().secret_hex));
  ASSERT_TRUE(SignPackage(archive, dir / "good.rar", keys.secret_hex));
  std::string flipped = ReadFileBytes(dir / "good.rar");
  // One byte of the properly signed package is toggled by 0x20, at a third of the unsigned
  // archive's length; for a 900-byte archive that is byte 300.
  flipped[plain.size() / 3] = static_cast<char>(flipped[plain.size() / 3] ^ 0x20);
  struct Case {
    const char* label;
    std::optional<std::string> site_file;  // nullopt: nothing on the site
    int outcome;
  };
  // The three refused packages end with kNotUpdated and the missing one with kDownloadFailed, yet
  // all four show the same failure message.
  const std::vector<Case> cases = {
      {"unsigned", plain, kNotUpdated},
      {"signed with another key", ReadFileBytes(foreign), kNotUpdated},
      {"one byte flipped", flipped, kNotUpdated},
      {"nothing published", std::nullopt, kDownloadFailed},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    // Removing the site file first keeps the previous case's package from turning "nothing
    // published" into a real download.
    fs::remove(server.DataDir() / "site" / "NewVer" / "Corvane.rar");
    if (c.site_file) PlaceOnSite(*c.site_file);
    // Cleared so the single-message check counts only this case.
    dialogs.messages.clear();
    TFormMain form(Setup(), dialogs);
    EXPECT_EQ(RunWindow(form), c.outcome);
    ASSERT_EQ(dialogs.messages.size(), 1u);
    EXPECT_EQ(dialogs.messages[0].text, kFailedText);
    EXPECT_EQ(dialogs.messages[0].title, QStringLiteral("更新失败"));
    // front() is evaluated only when the expectation fails, that is when the list is not empty,
    // and then names the first unpacked path.
    EXPECT_TRUE(Installed().empty()) << Installed().front();
  }
  // A short 300 ms wait after all cases confirms that none of them started a client program.
  EXPECT_EQ(StartedVersion(std::chrono::milliseconds(300)), "");
}

// With answer_yes false, the stop button asks the question, the No reply keeps the window open,
// and the download carries on to kUpdated.
TEST_F(FormMainTest, StoppingAsksAndNoKeepsTheWindow) {
  PublishSigned(MakeReleaseArchive("1005"));
  dialogs.answer_yes = false;
  TFormMain form(Setup(), dialogs);
  QSignalSpy finished(&form, &TFormMain::Finished);
  form.show();
  QTest::mouseClick(form.findChild<QPushButton*>(QStringLiteral("btnStop")), Qt::LeftButton);
  ASSERT_EQ(dialogs.questions.size(), 1u);
  EXPECT_EQ(dialogs.questions[0].text, QStringLiteral("您是否要停止更新岚川(Corvane)最新版本?"));
  EXPECT_EQ(dialogs.questions[0].title, QStringLiteral("停止更新"));
  EXPECT_TRUE(form.isVisible());
  // The download went on and finishes as usual.
  ASSERT_TRUE(finished.wait(20000));
  EXPECT_EQ(finished.at(0).at(0).toInt(), kUpdated);
  EXPECT_EQ(StartedVersion(), "1005");
}

TEST_F(FormMainTest, StoppingWithYesEndsWithoutInstalling) {
  PublishSigned(MakeReleaseArchive("1006"));
  dialogs.answer_yes = true;
  TFormMain form(Setup(), dialogs);
  QSignalSpy finished(&form, &TFormMain::Finished);
  form.show();
  // Finished is emitted within close() itself, since the spy holds it at once without any wait.
  form.close();  // before the first report can arrive: the download is cut or its end dropped
  ASSERT_EQ(finished.size(), 1);
  EXPECT_EQ(finished.at(0).at(0).toInt(), kNotUpdated);
  EXPECT_FALSE(form.isVisible());
  // Gives a late download end 800 ms to show a message or unpack; neither may happen.
  QTest::qWait(800);
  EXPECT_TRUE(dialogs.messages.empty());
  EXPECT_TRUE(Installed().empty());
}

}  // namespace
}  // namespace corvane::updater::ui
