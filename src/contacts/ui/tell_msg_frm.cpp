/*
 * Shows the friend-online pop-ups. ShowUserOnline builds one, records it in the file-level list,
 * slides it to a stacked position and passes its title and text to RaiseDesktopNotification. The
 * file-level open_count sets each new pop-up's height above the bottom of the work area, and it is
 * lowered again when a pop-up that counted itself closes. closeEvent also drops that pop-up, and
 * any already-destroyed entries, from the list that ShowsNick searches. Left presses on the labels
 * go through eventFilter; presses on the form itself go through mousePressEvent.
 */
#include "contacts/ui/tell_msg_frm.h"

#include <QCloseEvent>
#include <algorithm>
#include <QGuiApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QPointer>
#include <QPropertyAnimation>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>
#include <vector>

#include "app/ui/desktop_notification.h"
#include "app/ui/hot_spot_image.h"
#include "app/ui/picture_button.h"
#include "app/ui/slide_in.h"
#include "app/ui/ui_resources.h"
#include "app/ui/window_shape.h"

namespace corvane::contacts::ui {
namespace {

// The open pop-ups, and the count that places the next one (it restarts at 0
// when a pop-up would leave the screen, so it is not the size of the list).
std::vector<QPointer<TTellMsgFrm>> open_popups;
int open_count = 0;

QLabel* ClickableLabel(const QString& name, const QString& text, QWidget* parent) {
  auto* label = new QLabel(text, parent);
  label->setObjectName(name);
  label->setCursor(Qt::PointingHandCursor);
  return label;
}

}  // namespace

TTellMsgFrm* TTellMsgFrm::ShowUserOnline(const QString& nick_name, const QString& user_name,
                                         std::function<void()> open_chat) {
  // The pop-up has no parent, so it is a top-level window; WA_DeleteOnClose frees it once it
  // closes.
  auto* popup = new TTellMsgFrm(nick_name, user_name, std::move(open_chat));
  open_popups.emplace_back(popup);
  popup->SlideIn();
  app::ui::RaiseDesktopNotification(popup->windowTitle(), QStringLiteral("昵称：") + nick_name +
                                                              QStringLiteral("\n帐号：") + user_name);
  return popup;
}

// Destroyed entries (null QPointer) and hidden pop-ups are skipped, so only visible pop-ups count.
bool TTellMsgFrm::ShowsNick(const QString& nick_name) {
  for (const QPointer<TTellMsgFrm>& popup : open_popups)
    if (popup && popup->isVisible() && popup->NickName() == nick_name) return true;
  return false;
}

int TTellMsgFrm::OpenCount() { return open_count; }

QPoint TTellMsgFrm::Placement(int& count, const QSize& screen, const QRect& work_area) {
  // Worked example with a work area 300 high: count 0 rests at y 196 and count 1 at y 87. Count 2
  // would give -22, so the count is reset to 0 and the pop-up rests at 196 again.
  const auto top_for = [&](int n) { return work_area.height() - kHeight + 5 - kHeight * n; };
  if (top_for(count) < 0) count = 0;
  return QPoint(screen.width() - kWidth - 20, top_for(count));
}

TTellMsgFrm::TTellMsgFrm(const QString& nick_name, const QString& user_name, std::function<void()> open_chat)
    : TSkinForm(nullptr),
      nick_(nick_name),
      user_(user_name),
      open_chat_(std::move(open_chat)),
      close_timer_(new QTimer(this)),
      slide_(new QPropertyAnimation(this, "pos", this)) {
  setObjectName(QStringLiteral("TTellMsgFrm"));
  setWindowTitle(QStringLiteral("通知信息"));
  setWindowFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
  setAttribute(Qt::WA_DeleteOnClose);
  setFixedSize(kWidth, kHeight);

  const QImage background = app::ui::ResourceImage(QString::fromLatin1(app::ui::kNoticeBackgroundFile));
  if (!background.isNull()) {
    auto* back = new QLabel(this);
    back->setPixmap(QPixmap::fromImage(background));
    back->setGeometry(0, 0, kWidth, kHeight);
    // The background is sent below the labels and the close button so they stay on top of it; the
    // same picture also cuts the window's shape.
    back->lower();
    app::ui::ShapeWindowFromPicture(this, background);
  }
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(14, 28, 14, 10);
  for (QLabel* label : {ClickableLabel(QStringLiteral("lbNick"), QStringLiteral("昵称：") + nick_name, this),
                        ClickableLabel(QStringLiteral("lbAccount"), QStringLiteral("帐号：") + user_name, this),
                        ClickableLabel(QStringLiteral("lbSendMsg"),
                                       QStringLiteral("<a href=\"#\">发送信息给此好友</a>"), this)}) {
    // The form filters its own labels, so a left press on any of them runs open_chat_ through
    // eventFilter instead of reaching the label.
    label->installEventFilter(this);
    column->addWidget(label);
  }

  app::ui::THotSpotImage* close_button = app::ui::NewPictureButton(QStringLiteral("close"), QString(), this);
  close_button->setObjectName(QStringLiteral("tellClose"));
  close_button->move(kWidth - close_button->width() - 8, 6);
  connect(close_button, &app::ui::THotSpotImage::Clicked, this, &QWidget::close);

  close_timer_->setObjectName(QStringLiteral("tellCloseTimer"));
  close_timer_->setSingleShot(true);
  close_timer_->setInterval(kCloseAfterMs);
  connect(close_timer_, &QTimer::timeout, this, &QWidget::close);
  slide_->setDuration(kSlideMs);
}

void TTellMsgFrm::SlideIn() {
  const QScreen* screen = QGuiApplication::primaryScreen();
  QPoint rest;
  // Without a primary screen the rest point stays at (0, 0). The count is raised after Placement
  // so this pop-up keeps the slot it was given, and counted_ lets closeEvent undo exactly one
  // increment.
  if (screen != nullptr) rest = Placement(open_count, screen->geometry().size(), screen->availableGeometry());
  ++open_count;
  counted_ = true;
  slide_->setStartValue(rest + app::ui::SlideStartOffset(app::ui::RandomSlideFlags(), size()));
  slide_->setEndValue(rest);
  // Moves to the animation's start point before showing, so the window does not appear at its rest
  // point first.
  move(slide_->startValue().toPoint());
  show();
  slide_->start();
  close_timer_->start();
}

void TTellMsgFrm::closeEvent(QCloseEvent* event) {
  if (counted_) {
    counted_ = false;
    // The count is clamped at 0 because Placement may already have reset it to 0 while older
    // pop-ups were still open.
    open_count = std::max(0, open_count - 1);
  }
  std::erase_if(open_popups, [this](const QPointer<TTellMsgFrm>& popup) { return !popup || popup == this; });
  TSkinForm::closeEvent(event);
}

void TTellMsgFrm::mousePressEvent(QMouseEvent* event) {
  // A right press closes the pop-up without running open_chat_. A left press runs it and still
  // passes the press on to TSkinForm.
  if (event->button() == Qt::RightButton) {
    close();
    return;
  }
  if (event->button() == Qt::LeftButton && open_chat_) open_chat_();
  TSkinForm::mousePressEvent(event);
}

bool TTellMsgFrm::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::MouseButtonPress &&
      static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
    if (open_chat_) open_chat_();
    // Consumes the left press so the label never handles it; other events and other buttons go on
    // to TSkinForm.
    return true;
  }
  return TSkinForm::eventFilter(watched, event);
}

}  // namespace corvane::contacts::ui
