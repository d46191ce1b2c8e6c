/*
 * Runs the program-wide notice pop-up. A guarded pointer holds the one frameless, always-on-top
 * window; Acquire makes it on demand, and it deletes itself on close, so the next notice builds a
 * fresh one. ShowNotice puts the text in it, restarts a single-shot close timer and slides the
 * window from a random offset to its resting spot. ShowNotice also forwards the text to the
 * desktop notification service.
 */
#include "app/ui/form_corvane_msg.h"

#include <QGuiApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QPointer>
#include <QPropertyAnimation>
#include <QScreen>
#include <QTimer>

#include "app/ui/hot_spot_image.h"
#include "app/ui/picture_button.h"
#include "app/ui/desktop_notification.h"
#include "app/ui/slide_in.h"
#include "app/ui/ui_resources.h"
#include "app/ui/window_shape.h"

namespace corvane::app::ui {
namespace {

QPointer<TFormCorvaneMsg> the_notice;

}  // namespace

TFormCorvaneMsg* TFormCorvaneMsg::Instance() { return the_notice.data(); }

TFormCorvaneMsg* TFormCorvaneMsg::Acquire() {
  if (the_notice.isNull()) the_notice = new TFormCorvaneMsg();
  return the_notice.data();
}

TFormCorvaneMsg::TFormCorvaneMsg()
    : TSkinForm(nullptr),
      text_label_(new QLabel(this)),
      close_timer_(new QTimer(this)),
      slide_(new QPropertyAnimation(this, "pos", this)) {
  setWindowFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
  setAttribute(Qt::WA_DeleteOnClose);
  setFixedSize(kWidth, kHeight);

  // Without a loaded picture the window stays a plain rectangle; lower() keeps the background
  // beneath the text and the close button.
  const QImage background = ResourceImage(QString::fromLatin1(kNoticeBackgroundFile));
  if (!background.isNull()) {
    auto* back = new QLabel(this);
    back->setPixmap(QPixmap::fromImage(background));
    back->setGeometry(0, 0, kWidth, kHeight);
    back->lower();
    ShapeWindowFromPicture(this, background);
  }

  text_label_->setObjectName(QStringLiteral("noticeText"));
  text_label_->setWordWrap(true);
  text_label_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  text_label_->setGeometry(14, 30, kWidth - 28, kHeight - 40);

  THotSpotImage* close_button = NewPictureButton(QStringLiteral("close"), QString(), this);
  close_button->setObjectName(QStringLiteral("noticeClose"));
  close_button->move(kWidth - close_button->width() - 8, 6);
  connect(close_button, &THotSpotImage::Clicked, this, &QWidget::close);

  close_timer_->setObjectName(QStringLiteral("noticeCloseTimer"));
  close_timer_->setSingleShot(true);
  close_timer_->setTimerType(Qt::PreciseTimer);  // restarts are seen at once
  close_timer_->setInterval(kCloseAfterMs);
  connect(close_timer_, &QTimer::timeout, this, &QWidget::close);

  slide_->setDuration(kSlideMs);
}

QPoint TFormCorvaneMsg::RestingPosition() {
  const QScreen* screen = QGuiApplication::primaryScreen();
  if (screen == nullptr) return {};
  // Example: on a 1920-wide screen whose work area is 1040 high, the result is (1920 - 215 - 20,
  // 1040 - 109 + 5) = (1685, 936). With no primary screen the result is (0, 0).
  return QPoint(screen->geometry().width() - kWidth - 20, screen->availableGeometry().height() - kHeight + 5);
}

void TFormCorvaneMsg::ShowText(const QString& text) {
  text_label_->setText(text);
  // start() on a running timer restarts it, so each new text gets the full close delay.
  close_timer_->start();
  SlideIn();
}

void TFormCorvaneMsg::SlideIn() {
  const QPoint rest = RestingPosition();
  // Stopping first lets a new text begin a fresh slide from a new random offset, even in the
  // middle of an earlier slide.
  slide_->stop();
  slide_->setStartValue(rest + SlideStartOffset(RandomSlideFlags(), size()));
  slide_->setEndValue(rest);
  // Placed at the start point before show(), so the window is not shown at its old position first.
  move(slide_->startValue().toPoint());
  show();
  activateWindow();  // it comes up active, as the pop-ups of this program do
  slide_->start();
}

void TFormCorvaneMsg::mousePressEvent(QMouseEvent* event) {
  if (event->button() == Qt::RightButton) {
    close();
    return;
  }
  TSkinForm::mousePressEvent(event);
}

void ShowNotice(const QString& text) { ShowNotice(text, QString()); }

void ShowNotice(const QString& text, const QString& title) {
  if (text.isEmpty()) return;
  TFormCorvaneMsg::Acquire()->ShowText(text);
  RaiseDesktopNotification(title.isEmpty() ? QStringLiteral("Corvane") : title, text);
}

}  // namespace corvane::app::ui
