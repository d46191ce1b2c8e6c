#pragma once
// A picture button with hot spots: moving over a spot shows its hover picture
// and hint, pressing on it shows its click picture, and releasing over the same
// spot raises HotSpotClick. The whole control also raises Clicked for a press
// and release of the left button inside it. UI thread only.

#include <QImage>
#include <QRegion>
#include <QWidget>
#include <vector>

#include "app/ui/hot_spot.h"

namespace corvane::app::ui {

class THotSpotImage : public QWidget {
  Q_OBJECT

 public:
  explicit THotSpotImage(QWidget* parent = nullptr);

  // The picture shown where no spot is active; the control takes its size.
  void SetPicture(const QImage& picture);
  // Adds a spot above the earlier ones (a later spot wins where spots overlap)
  // and returns its index.
  int AddSpot(const THotSpot& spot);

  // The spot under the mouse, or -1.
  int HoverSpot() const { return hover_; }
  // The spot a press started on while the button is still down, or -1.
  int PressedSpot() const { return pressed_; }
  // The topmost spot containing `point` (control coordinates), or -1.
  int SpotAt(const QPoint& point) const;

  QSize sizeHint() const override;

 signals:
  void HotSpotClick(int spot);
  void Clicked();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void leaveEvent(QEvent* event) override;

 private:
  void SetHover(int spot);

  struct Spot {
    THotSpot spot;
    QRegion area;
  };
  QImage picture_;
  std::vector<Spot> spots_;
  int hover_ = -1;
  int pressed_ = -1;
  bool left_down_ = false;
};

}  // namespace corvane::app::ui
