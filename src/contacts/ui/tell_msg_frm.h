#pragma once
// TTellMsgFrm ("通知信息"): the friend-online pop-up. Borderless, above other
// windows, 215 x 109, stacked upwards from the bottom-right corner of the work
// area by a program-wide count of open pop-ups; it slides in from a random
// side, as the notice pop-up does, and closes itself after 10 seconds. A left click anywhere on it asks for the chat with
// the friend; a right click on the background or the close button closes it.
// UI thread only.

#include <QPoint>
#include <QRect>
#include <QSize>
#include <QString>
#include <functional>

#include "app/ui/skin_form.h"

class QPropertyAnimation;
class QTimer;

namespace corvane::contacts::ui {

class TTellMsgFrm final : public app::ui::TSkinForm {
  Q_OBJECT

 public:
  static constexpr int kWidth = 215;
  static constexpr int kHeight = 109;
  static constexpr int kCloseAfterMs = 10000;
  static constexpr int kSlideMs = 500;

  // Opens a pop-up for the friend; `open_chat` runs on a click. The pop-up
  // frees itself when closed.
  static TTellMsgFrm* ShowUserOnline(const QString& nick_name, const QString& user_name,
                                     std::function<void()> open_chat);
  // True when an open pop-up shows this nick name.
  static bool ShowsNick(const QString& nick_name);
  // The count of open pop-ups that the next one stacks on.
  static int OpenCount();
  // Where a pop-up rests when `count` are open: 20 pixels left of the
  // screen's right edge, stacked upwards by whole heights; when the top would
  // be negative the count restarts at 0 (stored back in `count`).
  static QPoint Placement(int& count, const QSize& screen, const QRect& work_area);

  const QString& NickName() const { return nick_; }
  const QString& UserName() const { return user_; }

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  TTellMsgFrm(const QString& nick_name, const QString& user_name, std::function<void()> open_chat);
  void SlideIn();

  QString nick_;
  QString user_;
  std::function<void()> open_chat_;
  QTimer* close_timer_;
  QPropertyAnimation* slide_;
  bool counted_ = false;
};

}  // namespace corvane::contacts::ui
