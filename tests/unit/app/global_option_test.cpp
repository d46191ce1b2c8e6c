/*
 * Tests the option stores. TGlobalOption reads the machine-wide login options at construction and
 * per-user options through LoadUserOptions, giving defaults for missing or damaged files and
 * floors for numbers. Booleans are stored as digits. The password passes through the TextCipher,
 * here the reversing test cipher. The login options are written when the object goes out of scope,
 * to an owner-only file. TSharedOptions, TAccountHistory and TWindowGeometry each keep their own
 * file. The fixture sets CORVANE_DOWNLOAD_DIR, so the default download folder lies inside the
 * temporary folder.
 */
#include "app/global_option.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "app/account_history.h"
#include "app/shared_options.h"
#include "app/window_geometry.h"
#include "support_reversing_cipher.h"
#include "support_temp_dir.h"

namespace corvane::app {
namespace {
using testing::ReadFileBytes;
using testing::TempDir;
using testing::WriteFileBytes;
using testing::ReversingCipher;

class GlobalOptionTest : public ::testing::Test {
 protected:
  void SetUp() override { setenv("CORVANE_DOWNLOAD_DIR", (dir / "Corvane").c_str(), 1); }
  TempDir dir;
  ReversingCipher cipher;
  std::filesystem::path machine() const { return dir / "machine"; }
  std::filesystem::path user_folder() const { return dir / "10001"; }
};

TEST_F(GlobalOptionTest, MissingFilesGiveDefaults) {
  TGlobalOption options(machine(), cipher);
  // The font name and size given here become the message font values when the user file sets none.
  options.LoadUserOptions(user_folder(), "Noto Sans CJK SC", 9);
  EXPECT_EQ(options.login.server, kDefaultServer);
  EXPECT_EQ(options.login.account, "");
  EXPECT_FALSE(options.login.auto_login);
  EXPECT_TRUE(options.user.msg_auto_show);
  EXPECT_FALSE(options.user.show_friend_login);
  EXPECT_EQ(options.user.msg_font_name, "Noto Sans CJK SC");
  EXPECT_EQ(options.user.msg_font_size, 9);
  EXPECT_EQ(options.user.msg_font_color, "clGreen");
  EXPECT_EQ(options.user.msg_font_style, "0000");
  EXPECT_EQ(options.user.max_bandwidth_k, 40);
  EXPECT_EQ(options.user.max_channels, 2);
  EXPECT_TRUE(options.user.download_while_listening);
  EXPECT_EQ(options.DownloadFolder(), dir / "Corvane");
}

TEST_F(GlobalOptionTest, ValuesBelowTheMinimumLoadAsTheMinimum) {
  // A stored bandwidth of 5 rises to 20, and a channel count of 0 rises to 2. PlaySound=0 shows
  // that a stored zero reads as false.
  WriteFileBytes(user_folder() / kOptionFileName,
                 "[Options]\nMaxBandWidth=5\nNewMaxChanls2=0\nPlaySound=0\n");
  TGlobalOption options(machine(), cipher);
  options.LoadUserOptions(user_folder(), "F", 9);
  EXPECT_EQ(options.user.max_bandwidth_k, 20);
  EXPECT_EQ(options.user.max_channels, 2);
  EXPECT_FALSE(options.user.play_sound);
}

TEST_F(GlobalOptionTest, DamagedFilesGiveDefaults) {
  // Passing a length keeps the zero bytes inside the string instead of ending it at the first one.
  WriteFileBytes(user_folder() / kOptionFileName, std::string("\xff\xfe\0[[[=\x81\n\x00garbage", 18));
  WriteFileBytes(machine() / kOptionFileName, "[Options\nCVServer1\n=\n\xfe");
  TGlobalOption options(machine(), cipher);
  options.LoadUserOptions(user_folder(), "F", 9);
  EXPECT_EQ(options.login.server, kDefaultServer);
  EXPECT_EQ(options.user.max_bandwidth_k, 40);
  // Neither damaged file stops the load. Every value checked falls back to its default, including
  // enter_sends being true.
  EXPECT_TRUE(options.user.enter_sends);
}

TEST_F(GlobalOptionTest, UserOptionsRoundTripWithBooleansAsDigits) {
  {
    TGlobalOption options(machine(), cipher);
    options.LoadUserOptions(user_folder(), "F", 9);
    options.user.random_play = true;
    options.user.download_while_listening = false;
    options.user.max_bandwidth_k = 80;
    options.user.download_dir = "/music/下载";
    ASSERT_TRUE(options.SaveUserOptions());
  }
  const std::string raw = ReadFileBytes(user_folder() / kOptionFileName);
  // Booleans are stored as 1 and 0 under the file's own key names, which differ from the field
  // names.
  EXPECT_NE(raw.find("RandPlay=1"), std::string::npos);
  EXPECT_NE(raw.find("OnlineDown=0"), std::string::npos);
  TGlobalOption again(machine(), cipher);
  again.LoadUserOptions(user_folder(), "F", 9);
  EXPECT_TRUE(again.user.random_play);
  EXPECT_FALSE(again.user.download_while_listening);
  EXPECT_EQ(again.user.max_bandwidth_k, 80);
  // Non-ASCII folder text survives the save and load unchanged.
  EXPECT_EQ(again.user.download_dir, "/music/下载");
}

TEST_F(GlobalOptionTest, SavedLoginIsEncipheredAndOwnerOnly) {
  {
    TGlobalOption options(machine(), cipher);
    options.login.account = "10001";
    options.login.password = "s3cret-pass";
    options.login.auto_login = true;
  }
  const auto file = machine() / kOptionFileName;
  // The test cipher writes "~" plus the reversed text, so the clear password must not appear
  // anywhere in the file.
  EXPECT_EQ(ReadFileBytes(file).find("s3cret-pass"), std::string::npos);
  struct stat info {};
  ASSERT_EQ(stat(file.c_str(), &info), 0);
  // Only the owner's read and write bits may be set.
  EXPECT_EQ(info.st_mode & 0777, 0600);

  TGlobalOption again(machine(), cipher);
  EXPECT_EQ(again.login.account, "10001");
  EXPECT_EQ(again.login.password, "s3cret-pass");
  EXPECT_TRUE(again.login.auto_login);
}

TEST_F(GlobalOptionTest, DeletedPasswordKeyGivesAnEmptyPassword) {
  {
    TGlobalOption options(machine(), cipher);
    options.login.account = "10001";
    options.login.password = "pw";
  }
  std::string raw = ReadFileBytes(machine() / kOptionFileName);
  const auto start = raw.find("LoginPassword");
  // Erases from the key up to its line break, keeping the rest of the file intact.
  raw.erase(start, raw.find('\n', start) - start);
  WriteFileBytes(machine() / kOptionFileName, raw);
  TGlobalOption again(machine(), cipher);
  EXPECT_EQ(again.login.account, "10001");
  // A missing key gives an empty password, while the other login values still load.
  EXPECT_EQ(again.login.password, "");
}

TEST_F(GlobalOptionTest, TakingWindowTextsKeepsOldValuesAndMinimums) {
  TGlobalOption options(machine(), cipher);
  options.LoadUserOptions(user_folder(), "F", 9);
  struct Case {
    std::string text;
    int bandwidth;
    int channels;
  };
  // Each text is applied on top of the values left by the one before. "60" sets both; "abc" and ""
  // keep the previous values; "5" is raised to 20 for bandwidth but kept for channels; "1" leaves
  // bandwidth at 20 and raises channels to 2.
  for (const Case& c : {Case{"60", 60, 60}, Case{"abc", 60, 60}, Case{"5", 20, 5}, Case{"", 20, 5},
                        Case{"1", 20, 2}}) {
    options.TakeBandwidthText(c.text);
    options.TakeChannelsText(c.text);
    EXPECT_EQ(options.user.max_bandwidth_k, c.bandwidth) << c.text;
    EXPECT_EQ(options.user.max_channels, std::max(c.channels, 2)) << c.text;
  }
}

TEST_F(GlobalOptionTest, TypedDownloadFolderLosesTrailingSlashAndEmptyMeansDefault) {
  TGlobalOption options(machine(), cipher);
  options.LoadUserOptions(user_folder(), "F", 9);
  options.user.default_download_dir = false;
  // When the text changes the folder, the call returns the folder it replaces (here the default
  // dir/Corvane) and stores the text without its trailing slash.
  EXPECT_EQ(options.TakeDownloadFolderText("/data/music/").value(), dir / "Corvane");
  EXPECT_EQ(options.user.download_dir, "/data/music");
  // Text equal to the folder already stored gives no value.
  EXPECT_FALSE(options.TakeDownloadFolderText("/data/music").has_value());
  // An empty text switches back to the default folder and returns the one it leaves.
  EXPECT_EQ(options.TakeDownloadFolderText("").value(), "/data/music");
  EXPECT_EQ(options.user.download_dir, (dir / "Corvane").string());
}

TEST_F(GlobalOptionTest, SharedOptionsFile) {
  TSharedOptions shared(machine());
  EXPECT_EQ(shared.NatType(), -1);
  shared.SetNatType(2);
  EXPECT_EQ(shared.NatType(), 3);
  WriteFileBytes(shared.Path(), "[NATType3]\nType=2\n");
  EXPECT_EQ(shared.NatType(), 3);
  // MachineId lies in 0 to 999998 and gives the same value on a second call. Setting the last user
  // id leaves the stored NAT value alone.
  const int id = shared.MachineId();
  EXPECT_GE(id, 0);
  EXPECT_LE(id, 999998);
  EXPECT_EQ(shared.MachineId(), id);
  shared.SetLastUserId("10002");
  EXPECT_EQ(shared.LastUserId(), "10002");
  EXPECT_EQ(shared.NatType(), 3);
}

TEST_F(GlobalOptionTest, AccountHistoryPromotesTheLatestLogin) {
  TAccountHistory history(machine());
  EXPECT_TRUE(history.Load().empty());
  // Promoting moves an account to the front and drops its earlier entry, so the order
  // "1","2","3","1" leaves "1","3","2".
  for (const char* account : {"1", "2", "3", "1"}) ASSERT_TRUE(history.Promote(account));
  EXPECT_EQ(history.Load(), (std::vector<std::string>{"1", "3", "2"}));
}

TEST_F(GlobalOptionTest, WindowGeometryDefaultsAndRoundTrip) {
  // The file is named after the given program name plus ".ini". A missing file loads defaults such
  // as a width of 280. Negative positions survive a save and load, and fields left alone keep
  // their defaults, like main_height 412.
  const auto file = TWindowGeometry::FileFor(dir.path(), "corvane");
  EXPECT_EQ(file.filename(), "corvane.ini");
  TWindowGeometry geometry = TWindowGeometry::Load(file);
  EXPECT_EQ(geometry.main_width, 280);
  EXPECT_EQ(geometry.chat_top, 29);
  EXPECT_TRUE(geometry.chat_show_face_bar);
  geometry.main_left = -20;
  geometry.chat_show_side_bar = false;
  ASSERT_TRUE(geometry.Save(file));
  const TWindowGeometry loaded = TWindowGeometry::Load(file);
  EXPECT_EQ(loaded.main_left, -20);
  EXPECT_FALSE(loaded.chat_show_side_bar);
  EXPECT_EQ(loaded.main_height, 412);
}

}  // namespace
}  // namespace corvane::app
