// The find-and-add wizard: the account checks, the result pages and their
// history, sorting, the checks before adding, and the outcome page.
#include "contacts/ui/add_user_form.h"

#include <gtest/gtest.h>

#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTableView>
#include <atomic>
#include <deque>
#include <mutex>

#include "contacts_gui_rig.h"
#include "net/command_record.h"
#include "net/wire_text.h"

namespace corvane::contacts::ui {
namespace {

// One result page of users (account, nick name, province), as field 134 carries it.
TRetrRecordClass MakePage(const std::vector<std::array<std::string, 3>>& users) {
  // Each user becomes fields 51, 99, 101 and 55, with the nick name and province converted to wire
  // text and 55 always "1"; every user's fields get their own length prefix and the entries are
  // simply concatenated.
  std::string entries;
  for (const auto& [account, nick, province] : users) {
    const std::string fields = net::MakeField(51, account) + net::MakeField(99, net::ToWireText(nick)) +
                               net::MakeField(101, net::ToWireText(province)) + net::MakeField(55, "1");
    entries += net::LengthPrefix(fields);
  }
  // The page is parsed before it is returned, so each test receives rows it can read at once.
  TRetrRecordClass page(entries);
  page.Parse();
  return page;
}

// The actions record every call under lock_ before answering, so the tests can inspect searches,
// adds and profiles after waiting on the form's signals.
class AddUserFormTest : public ::testing::Test, protected testing::ContactsGuiRig {
 protected:
  void SetUp() override {
    TAddUserForm::Actions actions;
    // A failed search answers nullopt; otherwise the first row is "1000" followed by the page
    // count, so the first page starts with "10001" and the eleventh with "100011", while the
    // second row is always 20002 "a" 北京.
    actions.search = [this](const std::string& account) -> std::optional<TRetrRecordClass> {
      std::lock_guard lock(lock_);
      searches.push_back(account);
      if (!search_ok) return std::nullopt;
      ++pages_made;
      return MakePage({{"1000" + std::to_string(pages_made), "b", "上海"}, {"20002", "a", "北京"}});
    };
    // Only 20002 is ever added; every other user comes back refused, which gives the outcome page
    // one line of each kind.
    actions.add = [this](const TRetrARecord& row, const std::string& text) {
      std::lock_guard lock(lock_);
      adds.push_back(row.user_name + " " + text);
      return row.user_name == "20002" ? AddOutcome::kAdded : AddOutcome::kRefused;
    };
    // The in-group check asks the rig's groups, so adding a user to MyFriends makes the wizard
    // refuse to add them again.
    actions.in_group = [this](const std::string& user) { return groups.FindGroupOfUser(user) != nullptr; };
    actions.open_profile = [this](const std::string& user) { profiles.push_back(user); };
    window = TAddUserForm::Open(actions, dialogs);
  }
  // Closing only schedules deletion; flushing DeferredDelete empties the QPointer, and a later
  // Open then builds a fresh window instead of returning the old one.
  void TearDown() override {
    if (window) window->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }

  // Runs "下一步(&N)" and waits for the request it starts.
  void NextAndWait() {
    // The spy is made before Next so that a request finishing quickly still has its signal
    // counted.
    QSignalSpy done(window.data(), &TAddUserForm::RequestFinished);
    window->Next();
    ASSERT_TRUE(done.wait(5000));
  }
  void SearchCustom(const QString& account) {
    window->findChild<QRadioButton*>(QStringLiteral("rbCustom"))->setChecked(true);
    window->findChild<QLineEdit*>(QStringLiteral("edtAccount"))->setText(account);
  }
  QTableView* List() { return window->findChild<QTableView*>(QStringLiteral("lvResults")); }
  QString Cell(int row, int column) { return List()->model()->index(row, column).data().toString(); }
  QString Outcome() { return window->findChild<QLabel*>(QStringLiteral("lbOutcome"))->text(); }
  // The selection is cleared first, so exactly the listed rows are selected, each as a whole row.
  void SelectRows(std::initializer_list<int> rows) {
    List()->clearSelection();
    for (int row : rows)
      List()->selectionModel()->select(List()->model()->index(row, 0),
                                       QItemSelectionModel::Select | QItemSelectionModel::Rows);
  }

  QPointer<TAddUserForm> window;
  std::mutex lock_;
  std::vector<std::string> searches;
  std::vector<std::string> adds;
  std::vector<std::string> profiles;
  std::atomic<bool> search_ok = true;
  int pages_made = 0;
};

TEST_F(AddUserFormTest, OpensOnTheRandomChoiceAndRefusesBadAccounts) {
  EXPECT_EQ(window->windowTitle(), "添加用户");
  EXPECT_TRUE(window->findChild<QRadioButton*>(QStringLiteral("rbRandom"))->isChecked());
  EXPECT_FALSE(window->findChild<QLineEdit*>(QStringLiteral("edtAccount"))->isEnabled());
  // A second Open, even with empty actions, returns the window that is already open.
  EXPECT_EQ(TAddUserForm::Open({}, dialogs), window.data());  // one window at most

  // These are a blank entry, a zero account and a non-numeric one; each must show its message and
  // title while the wizard stays on page 0.
  const std::pair<const char*, std::pair<const char*, const char*>> cases[] = {
      {"  ", {"请输入查找条件!", "无法查找"}},
      {"0", {"您输入的用户名非法,无法进行查找!", "用户名非法"}},
      {"abc", {"您输入的用户名非法,无法进行查找!", "用户名非法"}},
  };
  for (const auto& [account, message] : cases) {
    SearchCustom(QString::fromUtf8(account));
    window->Next();
    ASSERT_FALSE(dialogs.messages.empty());
    EXPECT_EQ(dialogs.messages.back().text, QString::fromUtf8(message.first)) << account;
    EXPECT_EQ(dialogs.messages.back().title, QString::fromUtf8(message.second)) << account;
    EXPECT_EQ(window->Page(), 0);
  }
  // None of the refused entries reached the search action.
  EXPECT_TRUE(searches.empty());
}

TEST_F(AddUserFormTest, ASearchShowsItsPageWithTheFirstRowSelected) {
  // The spaces around the account are trimmed before the search, so the action receives exactly
  // "20002".
  SearchCustom(QStringLiteral(" 20002 "));
  NextAndWait();
  EXPECT_EQ(searches, std::vector<std::string>{"20002"});
  EXPECT_EQ(window->Page(), 1);
  EXPECT_EQ(List()->model()->headerData(1, Qt::Horizontal).toString(), "昵称");
  EXPECT_EQ(Cell(0, 0), "10001");
  EXPECT_EQ(Cell(1, 2), "北京");
  EXPECT_EQ(Cell(0, 3), "内网C");
  EXPECT_EQ(List()->selectionModel()->selectedRows().size(), 1);
  EXPECT_EQ(List()->selectionModel()->selectedRows().front().row(), 0);

  // "昵称" twice: the rows ("b", "a") are not ascending, so ascending first,
  // then the other way.
  window->SortByColumn(1);
  EXPECT_EQ(Cell(0, 1), "a");
  window->SortByColumn(1);
  EXPECT_EQ(Cell(0, 1), "b");
  window->Previous();
  EXPECT_EQ(window->Page(), 0);
}

TEST_F(AddUserFormTest, AFailedSearchExplainsOnTheLastPage) {
  // With the random choice left on, the search is asked with an empty account; its failure jumps
  // straight to the outcome page (2), and Previous returns to the results page (1).
  search_ok = false;
  NextAndWait();
  EXPECT_EQ(searches, std::vector<std::string>{""});
  EXPECT_EQ(window->Page(), 2);
  EXPECT_EQ(Outcome(), "与服务器连接超时,加载好友出错!\r如继续,请按上一步");
  EXPECT_EQ(window->findChild<QPushButton*>(QStringLiteral("btnNext"))->text(), "完成(&F)");
  EXPECT_FALSE(window->findChild<QPushButton*>(QStringLiteral("btnCancel"))->isEnabled());
  window->Previous();
  EXPECT_EQ(window->Page(), 1);
}

// One search plus ten more makes eleven pages, but the history keeps ten: the first page (10001)
// is dropped, so stepping all the way back ends on 10002.
TEST_F(AddUserFormTest, AnEleventhPageDropsTheFirst) {
  NextAndWait();
  for (int i = 0; i < 10; ++i) {
    QSignalSpy done(window.data(), &TAddUserForm::RequestFinished);
    window->NextResults();  // past the newest page: the same search again
    ASSERT_TRUE(done.wait(5000));
  }
  EXPECT_EQ(searches.size(), 11u);
  EXPECT_EQ(window->History().Count(), 10u);
  EXPECT_EQ(Cell(0, 0), "100011");
  while (window->History().HasPrevious()) window->PreviousResults();
  EXPECT_EQ(Cell(0, 0), "10002");  // the second page fetched
  EXPECT_FALSE(window->findChild<QPushButton*>(QStringLiteral("btnPreviousResults"))->isEnabled());
  // Moving forward inside the history shows the stored page without a new search, so the count
  // stays at eleven.
  window->NextResults();
  EXPECT_EQ(Cell(0, 0), "10003");
  EXPECT_EQ(searches.size(), 11u);
}

// Three checks in turn: nothing selected, then an existing friend (neither calls add), then two
// rows, each added with the attached text and given its own line on the outcome page.
TEST_F(AddUserFormTest, ChecksBeforeAddingAndTheOutcomeOfEachUser) {
  NextAndWait();
  List()->clearSelection();
  window->Next();
  EXPECT_EQ(testing::NoticeShown(), "请选择一个用户!");

  groups.MyFriends().AddUser("10001", "b");
  SelectRows({0});
  window->Next();
  EXPECT_EQ(testing::NoticeShown(), "此好友已存在!");
  EXPECT_TRUE(adds.empty());

  groups.MyFriends().RemoveUser("10001");
  window->findChild<QLineEdit*>(QStringLiteral("edtAttached"))->setText(QStringLiteral("我是小明"));
  EXPECT_EQ(window->findChild<QLineEdit*>(QStringLiteral("edtAttached"))->maxLength(), 150);
  SelectRows({0, 1});
  NextAndWait();
  EXPECT_EQ(adds, (std::vector<std::string>{"10001 我是小明", "20002 我是小明"}));
  EXPECT_EQ(window->Page(), 2);
  EXPECT_EQ(Outcome(), "10001 - 对方拒绝加您为好友!\n20002 - 成功! 已将好友添加到联系列表中.");
  window->Next();  // "完成(&F)"
  EXPECT_TRUE(window.isNull() || !window->isVisible());
}

// Opening with an account selects the custom choice and searches for it at once, exactly once,
// without Next being called.
TEST_F(AddUserFormTest, OpeningForAnAccountSearchesAtOnce) {
  window->close();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  TAddUserForm::Actions actions;
  std::atomic<int> calls = 0;
  actions.search = [&](const std::string& account) -> std::optional<TRetrRecordClass> {
    EXPECT_EQ(account, "30003");
    ++calls;
    return MakePage({{"30003", "c", ""}});
  };
  window = TAddUserForm::Open(actions, dialogs, QStringLiteral("30003"));
  EXPECT_TRUE(window->findChild<QRadioButton*>(QStringLiteral("rbCustom"))->isChecked());
  ASSERT_TRUE(QTest::qWaitFor([&] { return window->Page() == 1; }, 5000));
  EXPECT_EQ(calls.load(), 1);
}

}  // namespace
}  // namespace corvane::contacts::ui
