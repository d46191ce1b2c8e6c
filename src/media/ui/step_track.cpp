/*
 * A slider track whose thumb is a raised child label. A press on the thumb starts a drag: each
 * mouse move places the thumb, clamped to the thumb range, and the left-button release ends the
 * drag and emits Released with the final left edge. A press elsewhere in the press band jumps the
 * thumb there and emits Pressed. The owner positions the thumb through SetThumb, which is ignored
 * while a drag is running.
 */
#include "media/ui/step_track.h"

#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <algorithm>

namespace corvane::media::ui {
namespace {

constexpr int kPressTop = 4;
constexpr int kPressBottom = 20;
constexpr int kThumbWidth = 8;
constexpr int kThumbHeight = 14;

}  // namespace

TStepTrack::TStepTrack(const QString& name, QSize size, int thumb_min, int thumb_max, int press_width,
                       QWidget* parent)
    : QWidget(parent), thumb_(new QLabel(this)), thumb_min_(thumb_min), thumb_max_(thumb_max),
      press_width_(press_width) {
  setFixedSize(size);
  thumb_->setFixedSize(kThumbWidth, kThumbHeight);
  thumb_->setAutoFillBackground(true);
  thumb_->setFrameShape(QFrame::Panel);
  thumb_->setFrameShadow(QFrame::Raised);
  // Presses on the thumb reach the track, which tells a drag from a press.
  thumb_->setAttribute(Qt::WA_TransparentForMouseEvents);
  // Centred vertically: a height of 24 gives a top of (24 - 14) / 2 = 5.
  thumb_->move(thumb_min_, (size.height() - kThumbHeight) / 2);
  setObjectName(name);
}

void TStepTrack::SetThumb(int left) {
  // Ignoring the owner during a drag keeps its periodic updates from pulling the thumb out from
  // under the mouse.
  if (!dragging_) thumb_->move(Clamped(left), thumb_->y());
}

int TStepTrack::ThumbLeft() const { return thumb_->x(); }

int TStepTrack::Clamped(int left) const { return std::clamp(left, thumb_min_, thumb_max_); }

void TStepTrack::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  const QPoint at = event->position().toPoint();
  if (thumb_->geometry().contains(at)) {
    dragging_ = true;
    // The offset keeps the grabbed point under the cursor: a press at x 30 on a thumb at 25 gives
    // 5, so moving to x 50 puts the left edge at 45.
    grab_offset_ = at.x() - thumb_->x();
    emit DragStarted();
    return;
  }
  // The band is inclusive, y 4..20 and x 0..press_width; presses outside it do nothing.
  if (at.y() < kPressTop || at.y() > kPressBottom || at.x() < 0 || at.x() > press_width_) return;
  thumb_->move(Clamped(at.x()), thumb_->y());
  // Pressed carries the raw x, not the clamped left: with a thumb range of 5..65, a press at 70
  // puts the thumb at 65 but reports 70.
  emit Pressed(at.x());
}

void TStepTrack::mouseMoveEvent(QMouseEvent* event) {
  if (!dragging_) return;
  thumb_->move(Clamped(event->position().toPoint().x() - grab_offset_), thumb_->y());
}

void TStepTrack::mouseReleaseEvent(QMouseEvent* event) {
  // A release of another button leaves the drag running.
  if (!dragging_ || event->button() != Qt::LeftButton) return;
  dragging_ = false;
  emit Released(thumb_->x());
}

void TStepTrack::paintEvent(QPaintEvent* /*event*/) {
  QPainter painter(this);
  const int middle = height() / 2;
  painter.setPen(palette().color(QPalette::Mid));
  // The line runs to thumb_max + the thumb width, so it still reaches under the thumb at its
  // rightmost place.
  painter.drawLine(thumb_min_, middle, thumb_max_ + kThumbWidth, middle);
}

}  // namespace corvane::media::ui
