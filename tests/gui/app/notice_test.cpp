/*
 * Exercises the pop-up notice shown by ShowNotice: empty text, its size, window flags, resting
 * place and shape, reuse of the single window with a restarted close timer, and three ways to
 * close it. TFormCorvaneMsg::Instance() is the one live pop-up or null. Closing frees it through
 * deferred deletion, so WaitGone flushes DeferredDelete events until Instance() is null, and
 * TearDown closes any open pop-up the same way so none carries into the next test.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QScreen>
#include <QTest>
#include <QTimer>

#include "app/ui/form_corvane_msg.h"
#include "app/ui/hot_spot_image.h"

namespace corvane::app::ui {
namespace {

QString NoticeText(TFormCorvaneMsg* notice) {
  return notice->findChild<QLabel*>(QStringLiteral("noticeText"))->text();
}

QTimer* CloseTimer(TFormCorvaneMsg* notice) { return notice->findChild<QTimer*>(QStringLiteral("noticeCloseTimer")); }

// Closing frees the pop-up later; this waits until it is gone.
bool WaitGone() {
  return QTest::qWaitFor([] {
    // Pending deleteLater calls are run by hand on each poll, since event processing inside
    // qWaitFor may leave DeferredDelete events queued.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return TFormCorvaneMsg::Instance() == nullptr;
  });
}

class NoticeTest : public ::testing::Test {
 protected:
  void TearDown() override {
    if (TFormCorvaneMsg* notice = TFormCorvaneMsg::Instance()) notice->close();
    EXPECT_TRUE(WaitGone());
  }
};

TEST_F(NoticeTest, EmptyTextDoesNothing) {
  // Empty text is ignored with or without a title; no window is created.
  ShowNotice(QString());
  ShowNotice(QString(), QStringLiteral("标题"));
  EXPECT_EQ(TFormCorvaneMsg::Instance(), nullptr);
}

TEST_F(NoticeTest, ShowsTheTextFramelessOnTopInTheBottomRightCorner) {
  ShowNotice(QStringLiteral("同意成功,好友已加载到您的好友组中!"), QStringLiteral("不显示"));
  TFormCorvaneMsg* notice = TFormCorvaneMsg::Instance();
  ASSERT_NE(notice, nullptr);
  EXPECT_TRUE(notice->isVisible());
  EXPECT_EQ(NoticeText(notice), QStringLiteral("同意成功,好友已加载到您的好友组中!"));
  EXPECT_TRUE(notice->findChild<QLabel*>(QStringLiteral("noticeText"))->wordWrap());
  EXPECT_EQ(notice->size(), QSize(215, 109));
  EXPECT_TRUE(notice->windowFlags() & Qt::FramelessWindowHint);
  EXPECT_TRUE(notice->windowFlags() & Qt::WindowStaysOnTopHint);

  const QScreen* screen = QGuiApplication::primaryScreen();
  // Resting point: 20 px left of the screen's right edge and 5 px below the bottom of the
  // available area; e.g. a 1920-wide screen with 1040 available height gives (1920-215-20,
  // 1040-109+5) = (1685, 936).
  const QPoint rest(screen->geometry().width() - 215 - 20, screen->availableGeometry().height() - 109 + 5);
  EXPECT_EQ(TFormCorvaneMsg::RestingPosition(), rest);
  // The pop-up reaches that point within 3 s, so its position is polled.
  EXPECT_TRUE(QTest::qWaitFor([&] { return notice->pos() == rest; }, 3000));

  // Shaped from its background: the corners are cut, the middle is not.
  EXPECT_FALSE(notice->mask().contains(QPoint(0, 0)));
  // (107, 54) is the centre of the 215x109 window.
  EXPECT_TRUE(notice->mask().contains(QPoint(107, 54)));
}

TEST_F(NoticeTest, SecondNoticeReusesTheWindowAndRestartsTheTimer) {
  ShowNotice(QStringLiteral("第一"));
  TFormCorvaneMsg* first = TFormCorvaneMsg::Instance();
  ASSERT_NE(first, nullptr);
  QTimer* timer = CloseTimer(first);
  ASSERT_NE(timer, nullptr);
  EXPECT_TRUE(timer->isActive());
  EXPECT_EQ(timer->interval(), 10000);
  // Waiting until over 300 ms of the 10 s have passed makes a restart measurable: after the second
  // notice the remaining time is above 9700 again.
  ASSERT_TRUE(QTest::qWaitFor([&] { return timer->remainingTime() < 9700; }, 2000));

  ShowNotice(QStringLiteral("第二"));
  // The second call reuses the first window and replaces its text.
  EXPECT_EQ(TFormCorvaneMsg::Instance(), first);
  EXPECT_EQ(NoticeText(first), QStringLiteral("第二"));
  EXPECT_GT(timer->remainingTime(), 9700);
}

TEST_F(NoticeTest, RightClickClosesAndFreesIt) {
  ShowNotice(QStringLiteral("右键"));
  TFormCorvaneMsg* notice = TFormCorvaneMsg::Instance();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(notice));
  // (100, 80) lies inside the 215x109 window.
  QTest::mouseClick(notice, Qt::RightButton, {}, QPoint(100, 80));
  EXPECT_TRUE(WaitGone());

  // The next notice makes a new window.
  ShowNotice(QStringLiteral("再来"));
  ASSERT_NE(TFormCorvaneMsg::Instance(), nullptr);
  EXPECT_EQ(NoticeText(TFormCorvaneMsg::Instance()), QStringLiteral("再来"));
}

TEST_F(NoticeTest, CloseButtonClosesIt) {
  ShowNotice(QStringLiteral("关闭"));
  TFormCorvaneMsg* notice = TFormCorvaneMsg::Instance();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(notice));
  auto* close_button = notice->findChild<THotSpotImage*>(QStringLiteral("noticeClose"));
  ASSERT_NE(close_button, nullptr);
  const QPoint centre = close_button->rect().center();
  QTest::mousePress(close_button, Qt::LeftButton, {}, centre);
  QTest::mouseRelease(close_button, Qt::LeftButton, {}, centre);
  EXPECT_TRUE(WaitGone());
}

TEST_F(NoticeTest, TimerClosesIt) {
  ShowNotice(QStringLiteral("到时"));
  QTimer* timer = CloseTimer(TFormCorvaneMsg::Instance());
  timer->start(20);  // the same timer, run short
  EXPECT_TRUE(WaitGone());
}

}  // namespace
}  // namespace corvane::app::ui
