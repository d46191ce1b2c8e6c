/*
 * Implements a picture button split into hot spots, each with a region computed once when it is
 * added. The mouse handlers map the cursor to the topmost spot, track hover, pressed and
 * left-button state, and repaint. paintEvent draws the base picture, then one spot's hover or
 * click picture clipped to that spot's region. A release emits HotSpotClick when it lands on the
 * pressed spot, and Clicked when it lands anywhere inside the control.
 */
#include "app/ui/hot_spot_image.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPointer>

namespace corvane::app::ui {

THotSpotImage::THotSpotImage(QWidget* parent) : QWidget(parent) { setMouseTracking(true); }

void THotSpotImage::SetPicture(const QImage& picture) {
  picture_ = picture;
  if (!picture_.isNull()) setFixedSize(picture_.size());
  update();
}

int THotSpotImage::AddSpot(const THotSpot& spot) {
  // The region is stored beside the spot, so hit tests never rebuild it.
  spots_.push_back(Spot{spot, spot.Area()});
  return static_cast<int>(spots_.size()) - 1;
}

int THotSpotImage::SpotAt(const QPoint& point) const {
  for (int i = static_cast<int>(spots_.size()) - 1; i >= 0; --i) {
    if (spots_[static_cast<size_t>(i)].area.contains(point)) return i;
  }
  return -1;
}

QSize THotSpotImage::sizeHint() const { return picture_.isNull() ? QWidget::sizeHint() : picture_.size(); }

void THotSpotImage::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  if (!picture_.isNull()) painter.drawImage(0, 0, picture_);
  // While pressed, the click picture shows only as long as the mouse is still
  // over the pressed spot; elsewhere the button looks released.
  const QImage* overlay = nullptr;
  int spot = -1;
  if (pressed_ >= 0) {
    if (hover_ == pressed_) {
      spot = pressed_;
      overlay = &spots_[static_cast<size_t>(spot)].spot.click_picture;
    }
  } else if (hover_ >= 0 && !left_down_) {
    spot = hover_;
    overlay = &spots_[static_cast<size_t>(spot)].spot.hover_picture;
  }
  if (overlay == nullptr || overlay->isNull()) return;
  painter.setClipRegion(spots_[static_cast<size_t>(spot)].area);
  painter.drawImage(0, 0, *overlay);
}

void THotSpotImage::SetHover(int spot) {
  if (spot == hover_) return;
  hover_ = spot;
  setToolTip(spot >= 0 ? spots_[static_cast<size_t>(spot)].spot.hint : QString());
  update();
}

void THotSpotImage::mouseMoveEvent(QMouseEvent* event) {
  SetHover(SpotAt(event->position().toPoint()));
  QWidget::mouseMoveEvent(event);
}

void THotSpotImage::mousePressEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) {
    left_down_ = true;
    SetHover(SpotAt(event->position().toPoint()));
    // A press outside every spot leaves pressed_ at -1, so no spot click can follow.
    pressed_ = hover_;
    update();
  }
  QWidget::mousePressEvent(event);
}

void THotSpotImage::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton || !left_down_) {
    QWidget::mouseReleaseEvent(event);
    return;
  }
  const QPoint point = event->position().toPoint();
  const int pressed = pressed_;
  left_down_ = false;
  pressed_ = -1;
  SetHover(SpotAt(point));
  update();
  const bool spot_click = pressed >= 0 && hover_ == pressed;
  const bool click = rect().contains(point);
  // A handler may close and delete the window holding this control.
  const QPointer<THotSpotImage> alive(this);
  if (spot_click) emit HotSpotClick(pressed);
  // Clicked goes out only if HotSpotClick's handlers left this control alive; the QPointer reads
  // null once the control is deleted.
  if (alive && click) emit Clicked();
}

void THotSpotImage::leaveEvent(QEvent* event) {
  SetHover(-1);
  QWidget::leaveEvent(event);
}

}  // namespace corvane::app::ui
