// The history viewer offscreen: page counts and navigation, deleting a
// middle page, another account's page, import refusals and export notices.
#include <gtest/gtest.h>

#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QTextBrowser>
#include <QTextCursor>
#include <memory>
#include <vector>

#include "app/recording_dialogs.h"
#include "contacts/history_page.h"
#include "contacts/history_store.h"
#include "contacts/rich_text.h"
#include "contacts/ui/chat_file_dialogs.h"
#include "contacts/ui/form_chat_his.h"
#include "support_temp_dir.h"

namespace corvane::contacts::ui {
namespace {

// Answers SaveFile and OpenFiles with preset values and records each proposed save name. Tests can
// then pick destinations and check the suggested names.
class ScriptedFiles final : public ChatFileDialogs {
 public:
  QString SaveFile(QWidget*, const QString& proposed, const QString&, const QString&) override {
    proposals.push_back(proposed);
    return save_answer;
  }
  QStringList OpenFiles(QWidget*, const QString&) override { return open_answer; }
  QString save_answer;
  QStringList open_answer;
  std::vector<QString> proposals;
};

// Loads groups from a path that doesn't exist, marks login complete and adds friend 20002 to
// MyFriends, so the viewer can select that friend without a server.
class HistoryViewerTest : public ::testing::Test {
 protected:
  HistoryViewerTest() {
    groups.Load("/nonexistent/none.GRP");
    groups.SetLoginCompleted(true);
    groups.MyFriends().AddUser("20002", "Bo");
  }
  // A new store on each call, over the same folder and account pair the viewer is given.
  THistoryStore Store() const { return THistoryStore(HistoryFolder(dir.path()), "10001", "20002"); }
  // Page k holds one paragraph with the text "page" followed by k, so Shown tells which page is
  // displayed. An ASSERT failure here returns only from this helper.
  void WritePages(int n) const {
    for (int k = 0; k < n; ++k) {
      RichDocument page;
      page.paragraphs.push_back({0, {{RichStyle{}, "page" + std::to_string(k)}}});
      ASSERT_TRUE(Store().Write(k, WriteRtf(page)));
    }
  }
  // Selection is checked with EXPECT because gtest's ASSERT can't be used in a function that
  // returns a value. Notices go into `notices` instead of a pop-up.
  std::unique_ptr<TFormChatHis> Viewer() {
    HistoryViewerContext context;
    context.own_account = "10001";
    context.history_folder = HistoryFolder(dir.path());
    context.groups = &groups;
    context.dialogs = &dialogs;
    context.files = &files;
    context.notice = [this](const QString& text) { notices.push_back(text); };
    auto viewer = std::make_unique<TFormChatHis>(context);
    viewer->setAttribute(Qt::WA_DeleteOnClose, false);
    EXPECT_TRUE(viewer->SelectUser("20002"));
    viewer->show();
    return viewer;
  }
  // trimmed() drops the whitespace and line break the view adds around the page text.
  QString Shown(const TFormChatHis& viewer) const { return viewer.View()->toPlainText().trimmed(); }

  corvane::testing::TempDir dir;
  TAllGroups groups;
  app::ui::RecordingDialogs dialogs;
  ScriptedFiles files;
  std::vector<QString> notices;
};

// With no pages the label reads 0/0, and every navigation and delete action must be disabled. The
// action name is streamed so a failure says which one.
TEST_F(HistoryViewerTest, FriendWithoutPagesShowsZeroOfZeroAndDisablesActions) {
  auto viewer = Viewer();
  EXPECT_EQ(viewer->FileLabel()->text(), QStringLiteral("文件:0/0"));
  for (const char* name : {"actFirst", "actLast", "actPrior", "actNext", "actDelete", "actDelPage", "actDelAll"})
    EXPECT_FALSE(viewer->Action(QLatin1String(name))->isEnabled()) << name;
}

// The viewer opens on the last page: 3 pages, index 2, text "page2". The go-to field is 1-based
// while CurrentPage is 0-based. After "2", the out-of-range "9" leaves index 1, and the non-number
// "x" empties the field.
TEST_F(HistoryViewerTest, OpensOnTheLastPageAndNavigates) {
  WritePages(3);
  auto viewer = Viewer();
  EXPECT_EQ(viewer->FileLabel()->text(), QStringLiteral("文件:3/3"));
  EXPECT_EQ(Shown(*viewer), QStringLiteral("page2"));
  EXPECT_FALSE(viewer->Action(QStringLiteral("actNext"))->isEnabled());
  EXPECT_TRUE(viewer->Action(QStringLiteral("actPrior"))->isEnabled());
  viewer->Action(QStringLiteral("actFirst"))->trigger();
  EXPECT_EQ(Shown(*viewer), QStringLiteral("page0"));
  EXPECT_EQ(viewer->GoToField()->text(), QStringLiteral("1"));
  EXPECT_FALSE(viewer->Action(QStringLiteral("actPrior"))->isEnabled());
  viewer->GoToField()->setText(QStringLiteral("2"));
  viewer->Action(QStringLiteral("actGoTo"))->trigger();
  EXPECT_EQ(viewer->FileLabel()->text(), QStringLiteral("文件:2/3"));
  viewer->GoToField()->setText(QStringLiteral("9"));
  viewer->Action(QStringLiteral("actGoTo"))->trigger();
  EXPECT_EQ(viewer->CurrentPage(), 1);
  viewer->GoToField()->setText(QStringLiteral("x"));
  viewer->Action(QStringLiteral("actGoTo"))->trigger();
  EXPECT_EQ(viewer->GoToField()->text(), QString());
}

// Deleting index 1 of three asks once and leaves two pages. The viewer stays on index 1, which now
// holds "page2". Delete-all changes nothing when answered no and removes every page when answered
// yes.
TEST_F(HistoryViewerTest, DeletingPageOneOfThreeShowsTheFormerPageTwo) {
  WritePages(3);
  auto viewer = Viewer();
  viewer->LoadPage(1);
  viewer->Action(QStringLiteral("actDelPage"))->trigger();
  ASSERT_EQ(dialogs.questions.size(), 1u);
  EXPECT_EQ(dialogs.questions[0].title, QStringLiteral("删除提醒"));
  EXPECT_EQ(viewer->PageCount(), 2);
  EXPECT_EQ(viewer->CurrentPage(), 1);
  EXPECT_EQ(Shown(*viewer), QStringLiteral("page2"));
  EXPECT_EQ(viewer->FileLabel()->text(), QStringLiteral("文件:2/2"));
  EXPECT_EQ(Store().PageCount(), 2);
  // The first delete went ahead with the recorder's starting answer. This turns the answer to no.
  dialogs.answer_yes = false;
  viewer->Action(QStringLiteral("actDelAll"))->trigger();
  EXPECT_EQ(Store().PageCount(), 2);
  dialogs.answer_yes = true;
  viewer->Action(QStringLiteral("actDelAll"))->trigger();
  EXPECT_EQ(Store().PageCount(), 0);
  EXPECT_EQ(viewer->FileLabel()->text(), QStringLiteral("文件:0/0"));
}

// Selecting all the text of the shown last page and deleting asks the delete question and removes
// that page, leaving "page0" shown.
TEST_F(HistoryViewerTest, DeletingTheWholeTextOfAPageDeletesThePage) {
  WritePages(2);
  auto viewer = Viewer();
  viewer->View()->selectAll();
  viewer->Action(QStringLiteral("actDelete"))->trigger();
  EXPECT_EQ(dialogs.questions.back().text, QStringLiteral("您是否要删除历史聊天记录??"));
  EXPECT_EQ(Store().PageCount(), 1);
  EXPECT_EQ(Shown(*viewer), QStringLiteral("page0"));
}

// A page written under account 10009 at this pair's path is counted (1/1), but it is expected to
// show empty text.
TEST_F(HistoryViewerTest, AnotherAccountsPageLoadsEmpty) {
  ASSERT_TRUE(WriteHistoryPage(Store().PagePath(0), "10009", WriteRtf(RichDocument{{{0, {{RichStyle{}, "theirs"}}}}})));
  auto viewer = Viewer();
  EXPECT_EQ(viewer->FileLabel()->text(), QStringLiteral("文件:1/1"));
  EXPECT_EQ(Shown(*viewer), QString());
}

// Import gets the foreign file first, then the own one. The foreign file yields a notice naming
// its path, and the own one is added as a new page. The summary counts one, and the viewer moves
// to 2/2 showing "imported".
TEST_F(HistoryViewerTest, ImportRefusesForeignFilesAndAddsOwnOnes) {
  WritePages(1);
  const std::filesystem::path own = dir / "own.hvk";
  const std::filesystem::path foreign = dir / "foreign.hvk";
  corvane::testing::WriteFileBytes(own, EncodeHistoryPage("10001", WriteRtf(RichDocument{{{0, {{RichStyle{}, "imported"}}}}})));
  corvane::testing::WriteFileBytes(foreign, EncodeHistoryPage("10009", "x"));
  auto viewer = Viewer();
  files.open_answer = {QString::fromStdString(foreign.string()), QString::fromStdString(own.string())};
  viewer->Action(QStringLiteral("actImport"))->trigger();
  ASSERT_EQ(notices.size(), 2u);
  EXPECT_EQ(notices[0], QString::fromStdString(foreign.string()) +
                            QStringLiteral(" 此文件格式无效!\n\n此文件不为您的历史文件,无法打开!"));
  EXPECT_EQ(notices[1], QStringLiteral("共导成功 1 个历史记录文件!"));
  EXPECT_EQ(viewer->FileLabel()->text(), QStringLiteral("文件:2/2"));
  EXPECT_EQ(Shown(*viewer), QStringLiteral("imported"));
}

// Export-all proposes a name built from the friend account and expects a notice counting both
// pages. Although "chosen.txt" is answered, the test expects a file named 200021.txt in that
// folder.
TEST_F(HistoryViewerTest, ExportAndBackupNotices) {
  WritePages(2);
  auto viewer = Viewer();
  const std::filesystem::path out = dir / "out";
  std::filesystem::create_directories(out);
  files.save_answer = QString::fromStdString((out / "chosen.txt").string());
  viewer->Action(QStringLiteral("actExportAll"))->trigger();
  EXPECT_EQ(files.proposals.back(), QStringLiteral("20002所有记录0.rtf"));
  EXPECT_EQ(notices.back(), QStringLiteral("全部记录已导出成功，共导出 2 个文件!"));
  EXPECT_TRUE(std::filesystem::exists(out / "200021.txt"));

  // Page export writes the shown page, the last one ("page1"), as RTF to the chosen path.
  files.save_answer = QString::fromStdString((out / "page.rtf").string());
  viewer->Action(QStringLiteral("actExportPage"))->trigger();
  EXPECT_EQ(notices.back(), QStringLiteral("该页记录已导出成功"));
  EXPECT_NE(ReadRtf(corvane::testing::ReadFileBytes(out / "page.rtf")).PlainText().find("page1"), std::string::npos);

  // The first backup under this chosen name succeeds. The second, with the same answer, must
  // report failure.
  files.save_answer = QString::fromStdString((out / "备份文件.hvk").string());
  viewer->Action(QStringLiteral("actBackupPage"))->trigger();
  EXPECT_TRUE(notices.back().startsWith(QStringLiteral("该页记录已备份成功,新文件名为: ")));
  viewer->Action(QStringLiteral("actBackupPage"))->trigger();
  EXPECT_EQ(notices.back(), QStringLiteral("该页记录已备份失败!"));
}

}  // namespace
}  // namespace corvane::contacts::ui
