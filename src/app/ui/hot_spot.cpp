/*
 * Turns a spot's shape into the region used for hit tests and for clipping its overlay picture.
 */
#include "app/ui/hot_spot.h"

namespace corvane::app::ui {

QRegion THotSpot::Area() const {
  switch (shape) {
    case Shape::kRectangle: return QRegion(bounds);
    case Shape::kEllipse: return QRegion(bounds, QRegion::Ellipse);
    case Shape::kPolygon: return QRegion(polygon, Qt::OddEvenFill);
  }
  return {};
}

}  // namespace corvane::app::ui
