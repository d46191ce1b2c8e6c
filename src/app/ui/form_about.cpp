/*
 * Builds the single About window and keeps it reachable through a guarded pointer. ShowAbout makes
 * a new window on the first call, or after the last one closed, because WA_DeleteOnClose frees it
 * and the QPointer then reads null. The window has no system frame, so the mouse handlers move it:
 * a press remembers where the frame was grabbed, and each move keeps that point under the cursor.
 * The picture buttons call the home-page callback or close the window, and a right press on the
 * button panel is caught by the event filter and closes it.
 */
#include "app/ui/form_about.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPointer>
#include <QVBoxLayout>

#include "app/ui/hot_spot_image.h"
#include "app/ui/picture_button.h"
#include "app/ui/widget_raiser.h"

namespace corvane::app::ui {
namespace {

// Null until the first ShowAbout, and null again once the window is deleted on close.
QPointer<TFormAbout> the_about;

QLabel* NewLine(const QString& text, const char* object_name) {
  auto* label = new QLabel(text);
  label->setObjectName(QLatin1String(object_name));
  return label;
}

}  // namespace

TFormAbout* TFormAbout::Instance() { return the_about.data(); }

TFormAbout* TFormAbout::ShowAbout(const QString& home_page, std::function<void()> open_home_page) {
  if (the_about.isNull()) the_about = new TFormAbout(home_page, std::move(open_home_page));
  BringToFront(the_about);
  return the_about.data();
}

TFormAbout::TFormAbout(const QString& home_page, std::function<void()> open_home_page)
    : TSkinForm(nullptr), open_home_page_(std::move(open_home_page)) {
  setWindowTitle(QStringLiteral("关于..."));
  setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
  setAttribute(Qt::WA_DeleteOnClose);

  auto* product = NewLine(QStringLiteral("岚川 Corvane"), "aboutProduct");
  QFont big = product->font();
  big.setBold(true);
  big.setPointSize(14);
  product->setFont(big);

  button_panel_ = new QWidget;
  button_panel_->setObjectName(QStringLiteral("aboutButtons"));
  // Routes the panel's events through eventFilter below, where a right press closes the window.
  button_panel_->installEventFilter(this);
  THotSpotImage* home = NewPictureButton(QStringLiteral("ok"), QStringLiteral("岚川(Corvane)主页"), button_panel_);
  home->setObjectName(QStringLiteral("aboutHomePage"));
  THotSpotImage* close_button = NewPictureButton(QStringLiteral("close"), QStringLiteral("关闭"), button_panel_);
  close_button->setObjectName(QStringLiteral("aboutClose"));
  connect(home, &THotSpotImage::Clicked, this, [this] {
    if (open_home_page_) open_home_page_();
  });
  connect(close_button, &THotSpotImage::Clicked, this, &QWidget::close);
  auto* buttons = new QHBoxLayout(button_panel_);
  buttons->addStretch();
  buttons->addWidget(home);
  buttons->addWidget(close_button);

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(20, 16, 20, 12);
  layout->addWidget(product);
  layout->addWidget(NewLine(QStringLiteral("版本 %1").arg(QLatin1String(kVersionText)), "aboutVersion"));
  layout->addWidget(NewLine(QStringLiteral("版权所有 (C) 岚川社区 Corvane community"), "aboutRights"));
  layout->addWidget(NewLine(home_page, "aboutHomeAddress"));
  layout->addWidget(button_panel_);
  setStyleSheet(QStringLiteral("TFormAbout { border: 1px solid #3a6ea5; }"));
}

void TFormAbout::mousePressEvent(QMouseEvent* event) {
  // Offset from the frame's top-left to the grab point, in screen coordinates. For example, a
  // press at (300, 200) on a frame at (250, 180) stores (50, 20), and mouseMoveEvent subtracts it
  // to place the frame.
  if (event->button() == Qt::LeftButton) drag_offset_ = event->globalPosition().toPoint() - frameGeometry().topLeft();
}

void TFormAbout::mouseMoveEvent(QMouseEvent* event) {
  if (event->buttons() & Qt::LeftButton) move(event->globalPosition().toPoint() - drag_offset_);
}

bool TFormAbout::eventFilter(QObject* watched, QEvent* event) {
  if (watched == button_panel_ && event->type() == QEvent::MouseButtonPress &&
      static_cast<QMouseEvent*>(event)->button() == Qt::RightButton) {
    close();
    // Returning true consumes the press, so the panel handles it no further.
    return true;
  }
  return TSkinForm::eventFilter(watched, event);
}

}  // namespace corvane::app::ui
