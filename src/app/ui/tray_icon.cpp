/*
 * Wraps a QSystemTrayIcon that shows one icon out of images_, the icons loaded for list_, at
 * position index_. A timer firing every kCycleMs calls Advance, which steps index_ and wraps it
 * round. ShowCurrent is the only place that sets the icon, and it ignores an index outside the
 * list. A double-click activation is re-emitted as DoubleClicked.
 */
#include "app/ui/tray_icon.h"

#include <QMenu>
#include <QSystemTrayIcon>
#include <QTimer>

namespace corvane::app::ui {

TTrayIcon::TTrayIcon(QObject* parent)
    : QObject(parent), icon_(new QSystemTrayIcon(this)), cycle_(new QTimer(this)) {
  icon_->setToolTip(QStringLiteral("岚川(Corvane)"));
  images_ = TrayImageList(list_);
  cycle_->setInterval(kCycleMs);
  connect(cycle_, &QTimer::timeout, this, &TTrayIcon::Advance);
  connect(icon_, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
    if (reason == QSystemTrayIcon::DoubleClick) emit DoubleClicked();
  });
  ShowCurrent();
}

void TTrayIcon::SetImageList(TrayImages list) {
  list_ = list;
  images_ = TrayImageList(list);
  // The new list may be shorter. For example, index 3 in kNormal (5 images) becomes 0 when
  // switching to kMessage (2 frames).
  if (index_ >= images_.size()) index_ = 0;
  ShowCurrent();
}

void TTrayIcon::SetIndex(int index) {
  index_ = (index >= 0 && index < images_.size()) ? index : 0;
  ShowCurrent();
}

void TTrayIcon::SetCycling(bool on) {
  // Starting only when inactive, because QTimer::start on a running timer restarts its interval.
  if (on && !cycle_->isActive()) cycle_->start();
  if (!on) cycle_->stop();
}

bool TTrayIcon::Cycling() const { return cycle_->isActive(); }

void TTrayIcon::SetVisible(bool on) { icon_->setVisible(on); }

bool TTrayIcon::Visible() const { return icon_->isVisible(); }

bool TTrayIcon::Available() { return QSystemTrayIcon::isSystemTrayAvailable(); }

void TTrayIcon::SetMenu(QMenu* menu) {
  menu_ = menu;
  icon_->setContextMenu(menu);
}

QString TTrayIcon::ToolTip() const { return icon_->toolTip(); }

void TTrayIcon::ShowBalloon(const QString& title, const QString& text) {
  balloon_title_ = title;
  balloon_text_ = text;
  icon_->showMessage(title, text, QSystemTrayIcon::Information);
}

void TTrayIcon::Advance() {
  if (images_.isEmpty()) return;
  // Wraps round: with the 4 login frames, index 3 steps to 0.
  index_ = (index_ + 1) % images_.size();
  ShowCurrent();
}

void TTrayIcon::ShowCurrent() {
  // Out of range leaves the previous icon in place.
  if (index_ >= 0 && index_ < images_.size()) icon_->setIcon(images_[index_]);
}

}  // namespace corvane::app::ui
