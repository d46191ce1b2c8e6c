#pragma once
// One sensitive area of a picture button.

#include <QImage>
#include <QPolygon>
#include <QRect>
#include <QRegion>
#include <QString>

namespace corvane::app::ui {

struct THotSpot {
  enum class Shape { kRectangle, kEllipse, kPolygon };

  Shape shape = Shape::kRectangle;
  QRect bounds;      // kRectangle, and the box of a kEllipse; control coordinates
  QPolygon polygon;  // kPolygon, filled odd-even
  // Pictures the size of the whole control; only the part under the spot shows.
  QImage hover_picture;
  QImage click_picture;
  QString hint;  // tool tip while the mouse is over the spot

  // The pixels the spot covers.
  QRegion Area() const;
};

}  // namespace corvane::app::ui
