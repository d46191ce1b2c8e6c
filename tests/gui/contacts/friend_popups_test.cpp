// The friend-online pop-up and the approval window.
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>
#include <atomic>
#include <mutex>

#include "contacts/ui/form_validate_fri.h"
#include "contacts/ui/tell_msg_frm.h"
#include "contacts_gui_rig.h"

namespace corvane::contacts::ui {
namespace {

// Closes every top-level TTellMsgFrm, then flushes deferred deletes so that pop-ups which delete
// themselves on close are destroyed before a test reads OpenCount or ShowsNick. The second test
// calls it first so that it starts from zero open pop-ups.
void CloseAllPopups() {
  for (QWidget* widget : QApplication::topLevelWidgets())
    if (auto* popup = qobject_cast<TTellMsgFrm*>(widget)) popup->close();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// Placement gets a counter for the pop-ups already open, and the test bumps it after each call as
// if that pop-up had opened.
TEST(TellMsgFrm, ThreePopupsStackUpwardsAndAFourthStartsAtTheBottomAgain) {
  const QSize screen(800, 600);
  const QRect work(0, 0, 800, 340);  // room for three above each other
  // The lowest top is the work-area height minus the pop-up height plus 5: 340 - 109 + 5 = 231 + 5
  // = 236. Each step up is one pop-up height, giving 236, 127 and 18; a fourth at 236 - 327 = -91
  // would leave the work area, and the expected list puts it back at 236.
  const int bottom = 340 - 109 + 5;
  const int expected_tops[] = {bottom, bottom - 109, bottom - 218, bottom};
  int count = 0;
  for (int top : expected_tops) {
    const QPoint place = TTellMsgFrm::Placement(count, screen, work);
    // x uses the full screen width, not the work area: 800 - 215 (pop-up width) - 20 = 565, the
    // same for every slot.
    EXPECT_EQ(place, QPoint(800 - 215 - 20, top)) << count;
    ++count;  // the pop-up opened
  }
  // Four iterations would leave 4, so Placement takes count by reference and resets it to 0 on the
  // fourth call; the loop's last increment then makes it 1.
  EXPECT_EQ(count, 1);  // the fourth restarted the count
}

TEST(TellMsgFrm, ShowsTheFriendCountsItselfAndOpensTheChatOnAClick) {
  CloseAllPopups();
  int chats = 0;
  // The callback counts how many times the pop-up asks for a chat; the returned pop-up is already
  // shown.
  TTellMsgFrm* popup = TTellMsgFrm::ShowUserOnline(QStringLiteral("小明"), QStringLiteral("10002"), [&] { ++chats; });
  EXPECT_TRUE(popup->isVisible());
  EXPECT_EQ(popup->size(), QSize(215, 109));
  EXPECT_TRUE(popup->windowFlags() & Qt::FramelessWindowHint);
  EXPECT_TRUE(popup->windowFlags() & Qt::WindowStaysOnTopHint);
  EXPECT_EQ(popup->findChild<QLabel*>(QStringLiteral("lbNick"))->text(), "昵称：小明");
  EXPECT_EQ(popup->findChild<QLabel*>(QStringLiteral("lbAccount"))->text(), "帐号：10002");
  EXPECT_TRUE(popup->findChild<QLabel*>(QStringLiteral("lbSendMsg"))->text().contains("发送信息给此好友"));
  EXPECT_EQ(TTellMsgFrm::OpenCount(), 1);
  EXPECT_TRUE(TTellMsgFrm::ShowsNick(QStringLiteral("小明")));
  EXPECT_FALSE(TTellMsgFrm::ShowsNick(QStringLiteral("小红")));

  const QScreen* screen = QGuiApplication::primaryScreen();
  // The resting place comes from the real primary screen: x from its full width, y from its
  // available height. The pop-up only gets there after a delay, so the test polls for up to three
  // seconds.
  const QPoint rest(screen->geometry().width() - 215 - 20, screen->availableGeometry().height() - 109 + 5);
  EXPECT_TRUE(QTest::qWaitFor([&] { return popup->pos() == rest; }, 3000));

  TTellMsgFrm* second = TTellMsgFrm::ShowUserOnline(QStringLiteral("小红"), QStringLiteral("10003"), [] {});
  // The second pop-up rests one pop-up height (109) above the first.
  EXPECT_TRUE(QTest::qWaitFor([&] { return second->pos() == rest - QPoint(0, 109); }, 3000));
  EXPECT_EQ(TTellMsgFrm::OpenCount(), 2);

  // A click on a label and a click on the pop-up's own area each open the chat, so two clicks give
  // two calls.
  QTest::mouseClick(popup->findChild<QLabel*>(QStringLiteral("lbAccount")), Qt::LeftButton);
  QTest::mouseClick(popup, Qt::LeftButton, {}, QPoint(200, 100));
  EXPECT_EQ(chats, 2);

  // The QPointer turns null once the pop-up is deleted. A right click closes it with a deferred
  // delete, so the loop keeps flushing those events while it waits.
  QPointer<TTellMsgFrm> watched = popup;
  QTest::mouseClick(popup, Qt::RightButton, {}, QPoint(200, 100));
  EXPECT_TRUE(QTest::qWaitFor([&] {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return watched.isNull();
  }));
  // Once the pop-up is gone, it no longer counts as open and its nick is no longer reported as
  // shown.
  EXPECT_EQ(TTellMsgFrm::OpenCount(), 1);
  EXPECT_FALSE(TTellMsgFrm::ShowsNick(QStringLiteral("小明")));
  CloseAllPopups();
  EXPECT_EQ(TTellMsgFrm::OpenCount(), 0);
}

// Each window gets callbacks that write to trail under trail_lock. approve_answer is atomic
// because approval completes asynchronously, as the ApprovalFinished wait shows, and the approve
// callback reads it.
class ValidateFriTest : public ::testing::Test, protected testing::ContactsGuiRig {
 protected:
  TFormValidateFri* MakeWindow(const QString& attached) {
    // The account is mixed case: the window shows it in lower case, but callbacks receive UserName
    // exactly as given.
    auto requester = std::make_shared<TAUser>("AbC123", "小明");
    TFormValidateFri::Actions actions;
    // in_group tells the window whether the requester already sits in some group. When it does,
    // Approve only closes.
    actions.in_group = [this](const std::string& user) { return groups.FindGroupOfUser(user) != nullptr; };
    actions.approve = [this](std::shared_ptr<TAUser> user, const std::string& reply) {
      std::lock_guard lock(trail_lock);
      trail.push_back("approve " + user->UserName + " " + reply);
      // The return value decides between the success and failure notices.
      return approve_answer.load();
    };
    actions.refuse = [this](const TAUser& user, const std::string& reply) {
      std::lock_guard lock(trail_lock);
      trail.push_back("refuse " + user.UserName + " " + reply);
    };
    // Tests hold the window through a QPointer because it may be deleted after closing.
    auto* window = new TFormValidateFri(requester, attached, actions);
    window->show();
    return window;
  }
  // Returns a copy taken under the lock, so callers never read trail while a callback appends to
  // it.
  std::vector<std::string> Trail() {
    std::lock_guard lock(trail_lock);
    return trail;
  }
  static QString Text(QWidget* window, const char* name) {
    return window->findChild<QLineEdit*>(QLatin1String(name))->text();
  }

  std::mutex trail_lock;
  std::vector<std::string> trail;
  std::atomic<bool> approve_answer = true;
};

TEST_F(ValidateFriTest, ShowsTheRequestWithItsDefaultText) {
  // A null attached text makes the window show its default line.
  QPointer<TFormValidateFri> window = MakeWindow(QString());
  EXPECT_EQ(window->windowTitle(), "确认好友邀请");
  // The account appears in lower case: "AbC123" becomes "abc123".
  EXPECT_EQ(Text(window, "edtAccount"), "abc123");
  EXPECT_EQ(Text(window, "edtNick"), "小明");
  EXPECT_EQ(Text(window, "edtAttached"), "没有请求消息.");
  EXPECT_TRUE(window->findChild<QLineEdit*>(QStringLiteral("edtAttached"))->isReadOnly());
  EXPECT_EQ(window->findChild<QLineEdit*>(QStringLiteral("edtReply"))->maxLength(), 45);
  window->close();
}

TEST_F(ValidateFriTest, ClosingWithoutApprovingRefuses) {
  QPointer<TFormValidateFri> window = MakeWindow(QStringLiteral("你好"));
  EXPECT_EQ(Text(window, "edtAttached"), "你好");
  window->findChild<QLineEdit*>(QStringLiteral("edtReply"))->setText(QStringLiteral("不认识"));
  // Closing the window before approving reports a refusal that carries the reply text.
  window->close();  // the close box
  EXPECT_EQ(Trail(), std::vector<std::string>{"refuse AbC123 不认识"});
}

TEST_F(ValidateFriTest, AFailedApprovalKeepsTheWindowAndASuccessClosesItWithoutARefusal) {
  QPointer<TFormValidateFri> window = MakeWindow(QString());
  // Set before the click, so the first approval reports failure.
  approve_answer = false;
  QSignalSpy finished(window.data(), &TFormValidateFri::ApprovalFinished);
  window->findChild<QPushButton*>(QStringLiteral("btnApprove"))->click();
  // Approval runs asynchronously; ApprovalFinished marks the point where the notice has been
  // decided.
  ASSERT_TRUE(finished.wait(5000));
  EXPECT_EQ(testing::NoticeShown(), "同意信息提交失败!");
  EXPECT_TRUE(window->isVisible());

  approve_answer = true;
  // Calling Approve directly sends a second approval, this time accepted. The trail holds two
  // approvals with an empty reply and no refusal, so the window closing after success does not
  // refuse.
  window->Approve();
  ASSERT_TRUE(QTest::qWaitFor([&] { return window.isNull() || !window->isVisible(); }, 5000));
  EXPECT_EQ(testing::NoticeShown(), "同意成功,好友已加载到您的好友组中!");
  EXPECT_EQ(Trail(), (std::vector<std::string>{"approve AbC123 ", "approve AbC123 "}));
}

TEST_F(ValidateFriTest, ARequesterAlreadyInAGroupJustCloses) {
  // With the requester already in My Friends, Approve closes at once. Neither approve nor refuse
  // runs, which the test checks without waiting.
  groups.MyFriends().AddUser("AbC123", "小明");
  QPointer<TFormValidateFri> window = MakeWindow(QString());
  window->Approve();
  EXPECT_TRUE(window.isNull() || !window->isVisible());
  EXPECT_TRUE(Trail().empty());
}

}  // namespace
}  // namespace corvane::contacts::ui
