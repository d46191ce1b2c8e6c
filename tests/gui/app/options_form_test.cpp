/*
 * Tests the options dialog, both as a TOptionsForm driven directly and through ShowOptions with
 * its modal loop. SetUp points the autostart config and the default download folder at the temp
 * directory through environment variables, loads the user options, and records each OptionsHooks
 * call in fixture vectors. The form's flow is LoadSettings copying stored values into controls,
 * edits touching only the controls, then TakeSettings on OK writing them back and calling the
 * hooks; the bandwidth and channel apply buttons store and push one value at once. RunShowOptions
 * polls for the modal window so a test can act on it while ShowOptions blocks.
 */
#include "app/ui/options_form.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTabWidget>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <atomic>
#include <functional>

#include "app/ui/show_options.h"
#include "platform/autostart.h"
#include "recording_dialogs.h"
#include "support_reversing_cipher.h"
#include "support_temp_dir.h"

namespace corvane::app::ui {
namespace {
namespace fs = std::filesystem;
using testing::ReadFileBytes;
using testing::TempDir;
using testing::ReversingCipher;

// One recorded push_transfer_settings call: channels, bandwidth in K, and the
// download-while-listening flag.
struct TransferPush {
  int channels;
  int bandwidth_k;
  bool download_while_listening;
};

class OptionsFormTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Autostart entries and the default download folder stay inside the test.
    setenv("XDG_CONFIG_HOME", (dir / "config").c_str(), 1);
    setenv("CORVANE_DOWNLOAD_DIR", DefaultFolder().c_str(), 1);
    options.LoadUserOptions(UserFolder(), "Noto Sans CJK SC", 9);
    hooks.push_transfer_settings = [this](int channels, int bandwidth, bool online) {
      pushes.push_back({channels, bandwidth, online});
    };
    hooks.move_share_folder = [this](const fs::path& from, const fs::path& to) { moves.emplace_back(from, to); };
    hooks.show_download_folder = [this](const fs::path& folder) { shown_folders.push_back(folder); };
    hooks.rebuild_friend_tree = [this] { ++rebuilds; };
    hooks.register_domain = [this](const std::string& name) { registered.push_back(name); };
  }

  // DefaultFolder is the path placed in the download-folder variable by SetUp, so the form's
  // default folder is compared against it.
  fs::path DefaultFolder() const { return dir / "Corvane"; }
  fs::path UserFolder() const { return dir / "10001"; }
  QString DefaultFolderText() const { return QString::fromStdString(DefaultFolder().string()); }

  template <typename T>
  static T* Find(QWidget* form, const char* name) {
    // A missing child records a failure but still returns null to the caller.
    T* child = form->findChild<T*>(QLatin1String(name));
    EXPECT_NE(child, nullptr) << name;
    return child;
  }
  static QCheckBox* Check(QWidget* form, const char* name) { return Find<QCheckBox>(form, name); }
  static void Click(QWidget* form, const char* name) { Find<QPushButton>(form, name)->click(); }

  // Runs ShowOptions and acts on the open window from inside its modal loop.
  bool RunShowOptions(int page, const std::function<void(TOptionsForm*)>& act, const std::string& domain = "") {
    // A 10 ms poll started before ShowOptions fires inside its modal event loop; once the active
    // modal widget is a TOptionsForm it stops and runs act.
    QTimer poll;
    poll.setInterval(10);
    QObject::connect(&poll, &QTimer::timeout, [&] {
      if (auto* form = qobject_cast<TOptionsForm*>(QApplication::activeModalWidget())) {
        // Stopping before act keeps act from running twice if act itself spins the event loop.
        poll.stop();
        act(form);
      }
    });
    poll.start();
    // Returns what ShowOptions returns: true after OK and false after Cancel, as the tests below
    // check.
    return ShowOptions(page, options, domain, hooks, dialogs);
  }

  TempDir dir;
  ReversingCipher cipher;
  TGlobalOption options{dir / "machine", cipher};
  RecordingDialogs dialogs;
  OptionsHooks hooks;
  std::vector<TransferPush> pushes;
  std::vector<std::pair<fs::path, fs::path>> moves;
  std::vector<fs::path> shown_folders;
  int rebuilds = 0;
  std::vector<std::string> registered;
};

TEST_F(OptionsFormTest, PagesAndCaptions) {
  TOptionsForm form(options, "", hooks, dialogs);
  EXPECT_EQ(form.windowTitle(), QStringLiteral("选项"));
  auto* pages = form.findChild<QTabWidget*>();
  ASSERT_NE(pages, nullptr);
  const QStringList expected = {QStringLiteral("登录(&L)"), QStringLiteral("自定义(&A)"), QStringLiteral("下载(&D)"),
                                QStringLiteral("网络(&W)"), QStringLiteral("岚川域名(&E)")};
  ASSERT_EQ(pages->count(), expected.size());
  for (int i = 0; i < pages->count(); ++i) EXPECT_EQ(pages->tabText(i), expected[i]);
  for (int page : {0, 2, 4}) {
    form.SelectPage(page);
    EXPECT_EQ(pages->currentIndex(), page);
  }
  // An index out of range, 7 with five pages, selects page 0.
  form.SelectPage(7);
  EXPECT_EQ(pages->currentIndex(), 0);
  EXPECT_EQ(Find<QPushButton>(&form, "allDefaults")->text(), QStringLiteral("全部默认(&M)"));
  EXPECT_EQ(Find<QPushButton>(&form, "ok")->text(), QStringLiteral("确定"));
  EXPECT_EQ(Find<QPushButton>(&form, "cancel")->text(), QStringLiteral("取消"));
  EXPECT_EQ(Check(&form, "enterSends")->text(), QStringLiteral("\"Enter\"发送，\"Ctrl + Enter\"换行"));
  EXPECT_EQ(Check(&form, "autoCheckFiles")->text(), QStringLiteral("允许登录十分后验证文件列表(共享数大会较慢)"));
  EXPECT_EQ(Find<QLineEdit>(&form, "password")->echoMode(), QLineEdit::Password);
  // The server field exists and is filled by LoadSettings but is kept hidden.
  EXPECT_TRUE(Find<QLineEdit>(&form, "server")->isHidden());
}

TEST_F(OptionsFormTest, ClickingACaptionTogglesItsBox) {
  TOptionsForm form(options, "", hooks, dialogs);
  form.LoadSettings();
  form.SelectPage(TOptionsForm::kCustomisePage);
  form.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
  QCheckBox* box = Check(&form, "playSound");
  ASSERT_TRUE(box->isChecked());
  QStyleOptionButton option;
  // A style option built like the box's own lets the style report where its caption and indicator
  // are drawn.
  option.initFrom(box);
  option.text = box->text();
  // The middle of the caption text, which lies right of the indicator.
  const QPoint on_caption = box->style()->subElementRect(QStyle::SE_CheckBoxFocusRect, &option, box).center();
  // Makes sure the click point is off the indicator, so the toggle below comes from clicking the
  // caption.
  ASSERT_FALSE(box->style()->subElementRect(QStyle::SE_CheckBoxIndicator, &option, box).contains(on_caption));
  QTest::mouseClick(box, Qt::LeftButton, {}, on_caption);
  EXPECT_FALSE(box->isChecked());
  QTest::mouseClick(box, Qt::LeftButton, {}, on_caption);
  EXPECT_TRUE(box->isChecked());
}

TEST_F(OptionsFormTest, LoadSettingsCopiesTheStoredValues) {
  // Login fields in order: server, account, password, auto login, as the checks below show.
  options.login = {"example.org:7000", "10001", "secret", true};
  options.user.play_sound = false;
  options.user.show_friend_login = true;
  options.user.max_bandwidth_k = 300;
  options.user.max_channels = 4;
  options.user.default_download_dir = false;
  options.user.download_dir = (dir / "music").string();
  TOptionsForm form(options, "", hooks, dialogs);
  form.LoadSettings();
  EXPECT_EQ(Find<QLineEdit>(&form, "account")->text(), QStringLiteral("10001"));
  EXPECT_EQ(Find<QLineEdit>(&form, "password")->text(), QStringLiteral("secret"));
  EXPECT_EQ(Find<QLineEdit>(&form, "server")->text(), QStringLiteral("example.org:7000"));
  EXPECT_TRUE(Check(&form, "autoLogin")->isChecked());
  // autoRun reflects the autostart entry, which a fresh temp config does not have.
  EXPECT_FALSE(Check(&form, "autoRun")->isChecked());
  EXPECT_FALSE(Check(&form, "playSound")->isChecked());
  EXPECT_TRUE(Check(&form, "showFriendLogin")->isChecked());
  EXPECT_TRUE(Check(&form, "msgAutoShow")->isChecked());
  EXPECT_EQ(Find<QComboBox>(&form, "bandwidth")->currentText(), QStringLiteral("300"));
  EXPECT_EQ(Find<QLineEdit>(&form, "channels")->text(), QStringLiteral("4"));
  EXPECT_FALSE(Check(&form, "defaultFolder")->isChecked());
  EXPECT_EQ(Find<QLineEdit>(&form, "downloadFolder")->text(), QString::fromStdString((dir / "music").string()));
  // default_download_dir false leaves the folder box editable.
  EXPECT_TRUE(Find<QLineEdit>(&form, "downloadFolder")->isEnabled());
}

TEST_F(OptionsFormTest, DefaultFolderBoxDisablesTheFolderControlsAndShowsTheDefault) {
  options.user.default_download_dir = false;
  options.user.download_dir = (dir / "music").string();
  TOptionsForm form(options, "", hooks, dialogs);
  form.LoadSettings();
  auto* folder = Find<QLineEdit>(&form, "downloadFolder");
  auto* browse = Find<QPushButton>(&form, "browse");
  // Checking defaultFolder disables the box and the browse button and shows the default folder;
  // unchecking re-enables both.
  Check(&form, "defaultFolder")->click();
  EXPECT_FALSE(folder->isEnabled());
  EXPECT_FALSE(browse->isEnabled());
  EXPECT_EQ(folder->text(), DefaultFolderText());
  Check(&form, "defaultFolder")->click();
  EXPECT_TRUE(folder->isEnabled());
  EXPECT_TRUE(browse->isEnabled());
}

TEST_F(OptionsFormTest, BrowsePutsTheChosenFolderInTheBox) {
  options.user.default_download_dir = false;
  TOptionsForm form(options, "", hooks, dialogs);
  form.LoadSettings();
  auto* folder = Find<QLineEdit>(&form, "downloadFolder");
  // folder_answer is what the recorded folder dialog returns; an empty answer acts as a cancel and
  // leaves the box alone.
  dialogs.folder_answer = QStringLiteral("/srv/music");
  Click(&form, "browse");
  EXPECT_EQ(dialogs.folder_title, QStringLiteral("请选择您的下载路径"));
  EXPECT_EQ(folder->text(), QStringLiteral("/srv/music"));
  dialogs.folder_answer.clear();  // cancelled: the box keeps its text
  Click(&form, "browse");
  EXPECT_EQ(folder->text(), QStringLiteral("/srv/music"));
}

TEST_F(OptionsFormTest, ApplyBandwidthStoresAtLeastTwentyOrResetsTheBox) {
  const struct {
    const char* typed;
    bool stored;
    const char* box_after;
  } cases[] = {
      {"5", false, "20"}, {"", false, "20"}, {"19", false, "20"}, {"99999999999", false, "20"},
      {"20", true, "20"}, {"300", true, "300"},
  };
  for (const auto& c : cases) {
    // Each case starts from 40 with a new form and cleared records, so one case's store cannot
    // carry into the next.
    options.user.max_bandwidth_k = 40;
    dialogs.messages.clear();
    pushes.clear();
    TOptionsForm form(options, "", hooks, dialogs);
    form.LoadSettings();
    auto* box = Find<QComboBox>(&form, "bandwidth");
    box->setEditText(QLatin1String(c.typed));
    // Apply stores at once, without OK, and shows exactly one success or failure box.
    Click(&form, "applyBandwidth");
    EXPECT_EQ(box->currentText(), QLatin1String(c.box_after)) << c.typed;
    ASSERT_EQ(dialogs.messages.size(), 1u) << c.typed;
    if (c.stored) {
      EXPECT_EQ(dialogs.messages[0].text, QStringLiteral("设置成功!"));
      EXPECT_EQ(dialogs.messages[0].title, QStringLiteral("成功"));
      EXPECT_EQ(options.user.max_bandwidth_k, QString::fromLatin1(c.typed).toInt());
      ASSERT_EQ(pushes.size(), 1u);
      EXPECT_EQ(pushes[0].bandwidth_k, options.user.max_bandwidth_k);
      // The push carries the current channel count with the new bandwidth.
      EXPECT_EQ(pushes[0].channels, 2);
    } else {
      EXPECT_EQ(dialogs.messages[0].text, QStringLiteral("设置失败,带宽至少为20K!"));
      EXPECT_EQ(dialogs.messages[0].title, QStringLiteral("失败"));
      EXPECT_EQ(options.user.max_bandwidth_k, 40) << c.typed;
      EXPECT_TRUE(pushes.empty());
    }
  }
}

TEST_F(OptionsFormTest, ApplyChannelsStoresAtLeastTwoOrResetsTheBox) {
  const struct {
    const char* typed;
    bool stored;
    const char* box_after;
  } cases[] = {{"1", false, "2"}, {"0", false, "2"}, {"", false, "2"}, {"2", true, "2"}, {"6", true, "6"}};
  for (const auto& c : cases) {
    options.user.max_channels = 3;
    dialogs.messages.clear();
    pushes.clear();
    TOptionsForm form(options, "", hooks, dialogs);
    form.LoadSettings();
    auto* box = Find<QLineEdit>(&form, "channels");
    box->setText(QLatin1String(c.typed));
    Click(&form, "applyChannels");
    EXPECT_EQ(box->text(), QLatin1String(c.box_after)) << c.typed;
    ASSERT_EQ(dialogs.messages.size(), 1u);
    if (c.stored) {
      EXPECT_EQ(dialogs.messages[0].text, QStringLiteral("设置成功!"));
      EXPECT_EQ(options.user.max_channels, QString::fromLatin1(c.typed).toInt());
      ASSERT_EQ(pushes.size(), 1u);
      EXPECT_EQ(pushes[0].channels, options.user.max_channels);
    } else {
      EXPECT_EQ(dialogs.messages[0].text, QStringLiteral("设置失败,至少为2个通道，推荐2个通道!"));
      EXPECT_EQ(dialogs.messages[0].title, QStringLiteral("失败"));
      EXPECT_EQ(options.user.max_channels, 3);
      EXPECT_TRUE(pushes.empty());
    }
  }
}

TEST_F(OptionsFormTest, NumberBoxesTakeDigitsOnly) {
  TOptionsForm form(options, "", hooks, dialogs);
  form.LoadSettings();
  auto* channels = Find<QLineEdit>(&form, "channels");
  channels->clear();
  // Non-digit keys are dropped as typed: 1a-2 3 leaves 123, and Backspace still works on the
  // result.
  QTest::keyClicks(channels, QStringLiteral("1a-2 3"));
  EXPECT_EQ(channels->text(), QStringLiteral("123"));
  QTest::keyClick(channels, Qt::Key_Backspace);
  EXPECT_EQ(channels->text(), QStringLiteral("12"));
  auto* bandwidth = Find<QComboBox>(&form, "bandwidth");
  bandwidth->clearEditText();
  // The bandwidth combo's line edit filters the same way: 6x0K leaves 60.
  QTest::keyClicks(bandwidth->lineEdit(), QStringLiteral("6x0K"));
  EXPECT_EQ(bandwidth->currentText(), QStringLiteral("60"));
}

TEST_F(OptionsFormTest, AllDefaultsSetsTheControlsButNotTheStoredValues) {
  options.login.auto_login = true;
  options.user.show_friend_login = false;
  options.user.msg_auto_show = false;
  options.user.play_sound = false;
  options.user.enter_sends = false;
  options.user.hide_faces = true;
  options.user.only_online_friends = true;
  options.user.refuse_strangers = true;
  options.user.add_downloads_to_play = false;
  options.user.max_bandwidth_k = 300;
  options.user.max_channels = 5;
  options.user.auto_redownload = false;
  options.user.auto_check_files = false;
  options.user.default_download_dir = false;
  options.user.download_dir = (dir / "music").string();
  options.user.auto_check_nat = true;
  options.user.download_while_listening = false;
  options.user.desktop_notifications = true;
  // A copy of the stored values, to show the folder path is untouched after All defaults.
  const UserOptions before = options.user;

  TOptionsForm form(options, "", hooks, dialogs);
  form.LoadSettings();
  // All defaults changes only the controls; the stored options keep the values set above until
  // TakeSettings.
  Click(&form, "allDefaults");
  const struct {
    const char* name;
    bool checked;
  } expected[] = {{"autoLogin", false},       {"autoRun", false},          {"showFriendLogin", true},
                  {"msgAutoShow", true},      {"playSound", true},         {"enterSends", true},
                  {"hideFaces", false},       {"onlyOnlineFriends", false}, {"refuseStrangers", false},
                  {"autoRedownload", true},   {"autoCheckFiles", true},    {"defaultFolder", true},
                  {"autoCheckNat", false},    {"downloadWhileListening", true}, {"addDownloadsToPlay", true},
                  {"desktopNotify", false}};
  for (const auto& e : expected) EXPECT_EQ(Check(&form, e.name)->isChecked(), e.checked) << e.name;
  // Default bandwidth is 40 K and default channels 2.
  EXPECT_EQ(Find<QComboBox>(&form, "bandwidth")->currentText(), QStringLiteral("40"));
  EXPECT_EQ(Find<QLineEdit>(&form, "channels")->text(), QStringLiteral("2"));
  EXPECT_FALSE(Find<QLineEdit>(&form, "downloadFolder")->isEnabled());
  EXPECT_EQ(Find<QLineEdit>(&form, "downloadFolder")->text(), DefaultFolderText());

  // Nothing stored yet.
  EXPECT_TRUE(options.login.auto_login);
  EXPECT_EQ(options.user.max_bandwidth_k, 300);
  EXPECT_EQ(options.user.max_channels, 5);
  EXPECT_FALSE(options.user.play_sound);
  EXPECT_EQ(options.user.download_dir, before.download_dir);

  // Taken on OK.
  form.TakeSettings();
  EXPECT_FALSE(options.login.auto_login);
  EXPECT_TRUE(options.user.show_friend_login);
  EXPECT_TRUE(options.user.play_sound);
  EXPECT_FALSE(options.user.only_online_friends);
  EXPECT_EQ(options.user.max_bandwidth_k, 40);
  EXPECT_EQ(options.user.max_channels, 2);
  EXPECT_TRUE(options.user.default_download_dir);
  // With the default flag set, DownloadFolder resolves to the default folder.
  EXPECT_EQ(options.DownloadFolder(), DefaultFolder());
  // Switching from the music folder to the default reports one move, old folder first.
  ASSERT_EQ(moves.size(), 1u);
  EXPECT_EQ(moves[0].first, dir / "music");
  EXPECT_EQ(moves[0].second, DefaultFolder());
}

TEST_F(OptionsFormTest, AutoRunBoxWritesAndRemovesTheEntryAtOnce) {
  TOptionsForm form(options, "", hooks, dialogs);
  form.LoadSettings();
  QCheckBox* box = Check(&form, "autoRun");
  EXPECT_FALSE(box->isChecked());
  box->click();
  EXPECT_TRUE(platform::IsAutoRun("Corvane"));
  // With XDG_CONFIG_HOME set in SetUp, the entry file lands in the autostart folder of the temp
  // config.
  EXPECT_TRUE(fs::exists(dir / "config" / "autostart" / "corvane.desktop"));
  box->click();
  EXPECT_FALSE(platform::IsAutoRun("Corvane"));

  // A new window shows the entry's presence.
  platform::SetAutoRun("Corvane", "/usr/bin/corvane");
  TOptionsForm again(options, "", hooks, dialogs);
  again.LoadSettings();
  EXPECT_TRUE(Check(&again, "autoRun")->isChecked());
}

TEST_F(OptionsFormTest, RecheckNetworkTypeRunsOffTheUiThreadThenReportsAndDisables) {
  std::atomic<bool> ran_elsewhere{false};
  // Records whether the hook ran on a thread other than the application's main thread.
  hooks.recheck_network_type = [&] { ran_elsewhere = QThread::currentThread() != qApp->thread(); };
  TOptionsForm form(options, "", hooks, dialogs);
  form.LoadSettings();
  auto* button = Find<QPushButton>(&form, "recheckNetwork");
  EXPECT_EQ(button->text(), QStringLiteral("重新验证网络类型"));
  button->click();
  // The button turns disabled on click and stays disabled after the success box.
  EXPECT_FALSE(button->isEnabled());
  // The result arrives later, so the test waits up to 5 s for the message box.
  ASSERT_TRUE(QTest::qWaitFor([&] { return !dialogs.messages.empty(); }, 5000));
  EXPECT_TRUE(ran_elsewhere);
  EXPECT_EQ(dialogs.messages[0].text, QStringLiteral("重新验证成功!"));
  EXPECT_EQ(dialogs.messages[0].title, QStringLiteral("成功"));
  EXPECT_FALSE(button->isEnabled());
}

TEST_F(OptionsFormTest, DomainPageShowsTheOwnDomainReadOnly) {
  TOptionsForm form(options, "lucky.corvane.example", hooks, dialogs);
  form.LoadSettings();
  auto* domain = Find<QLineEdit>(&form, "domain");
  EXPECT_EQ(domain->text(), QStringLiteral("lucky.corvane.example"));
  // A known domain is read-only and the register button is hidden; with no domain both are
  // reversed.
  EXPECT_TRUE(domain->isReadOnly());
  EXPECT_TRUE(Find<QPushButton>(&form, "registerDomain")->isHidden());
}

TEST_F(OptionsFormTest, DomainPageWithoutADomainOffersRegistration) {
  TOptionsForm form(options, "", hooks, dialogs);
  form.LoadSettings();
  auto* domain = Find<QLineEdit>(&form, "domain");
  EXPECT_EQ(domain->text(), QStringLiteral("未注册岚川域名"));
  EXPECT_FALSE(domain->isReadOnly());
  auto* register_button = Find<QPushButton>(&form, "registerDomain");
  EXPECT_FALSE(register_button->isHidden());
  EXPECT_EQ(register_button->text(), QStringLiteral("注册"));
  domain->setText(QStringLiteral("lucky"));
  // Register passes the typed name to register_domain as a std::string.
  register_button->click();
  EXPECT_EQ(registered, std::vector<std::string>{"lucky"});
}

TEST_F(OptionsFormTest, CancelStillSavesBothFilesUnchanged) {
  options.login = {"example.org", "10001", "secret", false};
  options.user.max_bandwidth_k = 60;
  // The edits made in the open dialog are all discarded by Cancel.
  const bool confirmed = RunShowOptions(TOptionsForm::kDownloadPage, [](TOptionsForm* form) {
    EXPECT_EQ(form->findChild<QTabWidget*>()->currentIndex(), TOptionsForm::kDownloadPage);
    form->findChild<QComboBox*>(QStringLiteral("bandwidth"))->setEditText(QStringLiteral("500"));
    form->findChild<QCheckBox*>(QStringLiteral("playSound"))->setChecked(false);
    form->findChild<QPushButton*>(QStringLiteral("cancel"))->click();
  });
  EXPECT_FALSE(confirmed);
  EXPECT_EQ(options.user.max_bandwidth_k, 60);
  EXPECT_TRUE(options.user.play_sound);
  EXPECT_TRUE(pushes.empty());

  // Both the per-user file and the machine file are written even on Cancel, holding the old
  // values.
  ASSERT_TRUE(fs::exists(UserFolder() / kOptionFileName));
  ASSERT_TRUE(fs::exists(dir / "machine" / kOptionFileName));
  // The password does not appear as plain bytes in the machine file, yet a reread through the
  // cipher gets it back.
  EXPECT_EQ(ReadFileBytes(dir / "machine" / kOptionFileName).find("secret"), std::string::npos);
  TGlobalOption reread(dir / "machine", cipher);
  reread.LoadUserOptions(UserFolder(), "Noto Sans CJK SC", 9);
  EXPECT_EQ(reread.login.account, "10001");
  EXPECT_EQ(reread.login.password, "secret");
  EXPECT_EQ(reread.user.max_bandwidth_k, 60);
  EXPECT_TRUE(reread.user.play_sound);
}

TEST_F(OptionsFormTest, OkTakesTheSettingsStripsTheTrailingSlashAndReportsTheFolder) {
  const fs::path music = dir / "music";
  const bool confirmed = RunShowOptions(TOptionsForm::kLoginPage, [&](TOptionsForm* form) {
    form->findChild<QLineEdit*>(QStringLiteral("account"))->setText(QStringLiteral("10002"));
    form->findChild<QCheckBox*>(QStringLiteral("defaultFolder"))->click();
    // A trailing slash is typed on purpose; after OK download_dir equals the path without it.
    form->findChild<QLineEdit*>(QStringLiteral("downloadFolder"))->setText(QString::fromStdString(music.string() + "/"));
    // Bandwidth 7 goes in without pressing apply, so OK handles the under-minimum value itself.
    form->findChild<QComboBox*>(QStringLiteral("bandwidth"))->setEditText(QStringLiteral("7"));
    form->findChild<QLineEdit*>(QStringLiteral("channels"))->setText(QStringLiteral("3"));
    form->findChild<QCheckBox*>(QStringLiteral("downloadWhileListening"))->setChecked(false);
    form->findChild<QPushButton*>(QStringLiteral("ok"))->click();
  });
  EXPECT_TRUE(confirmed);
  EXPECT_EQ(options.login.account, "10002");
  EXPECT_FALSE(options.user.default_download_dir);
  EXPECT_EQ(options.user.download_dir, music.string());
  EXPECT_EQ(options.DownloadFolder(), music);
  EXPECT_EQ(options.user.max_bandwidth_k, 20);  // raised to the minimum on OK
  EXPECT_EQ(options.user.max_channels, 3);
  ASSERT_EQ(moves.size(), 1u);
  // The move goes from the default folder in use before defaultFolder was unchecked to music, and
  // show_download_folder gets music.
  EXPECT_EQ(moves[0].first, DefaultFolder());
  EXPECT_EQ(moves[0].second, music);
  EXPECT_EQ(shown_folders, std::vector<fs::path>{music});
  ASSERT_EQ(pushes.size(), 1u);
  EXPECT_EQ(pushes[0].channels, 3);
  EXPECT_EQ(pushes[0].bandwidth_k, 20);
  EXPECT_FALSE(pushes[0].download_while_listening);
  // only_online_friends was not touched, so the friend tree is not rebuilt.
  EXPECT_EQ(rebuilds, 0);

  TGlobalOption reread(dir / "machine", cipher);
  reread.LoadUserOptions(UserFolder(), "Noto Sans CJK SC", 9);
  EXPECT_EQ(reread.login.account, "10002");
  EXPECT_EQ(reread.user.download_dir, music.string());
}

TEST_F(OptionsFormTest, OkWithAnUnchangedFolderReportsNoMove) {
  // The stored folder already equals the default, so OK reports no move and shows no folder, yet
  // still pushes the transfer settings once.
  options.user.download_dir = DefaultFolder().string();
  RunShowOptions(TOptionsForm::kDownloadPage, [](TOptionsForm* form) {
    form->findChild<QPushButton*>(QStringLiteral("ok"))->click();
  });
  EXPECT_TRUE(moves.empty());
  EXPECT_TRUE(shown_folders.empty());
  EXPECT_EQ(pushes.size(), 1u);
}

TEST_F(OptionsFormTest, OkRebuildsTheFriendTreeOnlyWhenOnlineOnlyChanged) {
  // First round: OK without a change must not rebuild; second round: one click flips
  // only_online_friends and OK rebuilds once.
  for (bool change : {false, true}) {
    rebuilds = 0;
    // Read again each round, since each OK stores the box's value.
    const bool before = options.user.only_online_friends;
    RunShowOptions(TOptionsForm::kCustomisePage, [&](TOptionsForm* form) {
      if (change) form->findChild<QCheckBox*>(QStringLiteral("onlyOnlineFriends"))->click();
      form->findChild<QPushButton*>(QStringLiteral("ok"))->click();
    });
    EXPECT_EQ(rebuilds, change ? 1 : 0);
    EXPECT_EQ(options.user.only_online_friends, change ? !before : before);
  }
}

}  // namespace
}  // namespace corvane::app::ui
