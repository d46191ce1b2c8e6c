#include "app/ui/window_shape.h"

#include <QImage>
#include <QPainterPath>
#include <QWidget>
#include <vector>

namespace corvane::app::ui {

void RoundWindow(QWidget* window, int corner) {
  if (window == nullptr) return;
  QPainterPath path;
  const qreal radius = corner / 2.0;
  path.addRoundedRect(QRectF(window->rect()), radius, radius);
  window->setMask(QRegion(path.toFillPolygon().toPolygon()));
}

QRegion PictureRegion(const QImage& picture) {
  if (picture.isNull()) return {};
  const QImage image = picture.convertToFormat(QImage::Format_ARGB32);
  const QRgb transparent = image.pixel(0, 0);
  // Built as bands of rows whose runs are alike, the form QRegion keeps itself
  // in, so setRects can take the rectangles as they are and the result compares
  // equal to the same set built any other way (the union of the column runs).
  struct Run {
    int x;
    int width;
    bool operator==(const Run&) const = default;
  };
  std::vector<QRect> rects;
  std::vector<Run> band_runs;  // runs of the band being grown
  int band_top = 0;
  int band_height = 0;
  auto close_band = [&] {
    for (const Run& run : band_runs) rects.emplace_back(run.x, band_top, run.width, band_height);
  };
  std::vector<Run> runs;
  for (int y = 0; y < image.height(); ++y) {
    runs.clear();
    const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
    for (int x = 0; x < image.width();) {
      if (line[x] == transparent) {
        ++x;
        continue;
      }
      const int start = x;
      while (x < image.width() && line[x] != transparent) ++x;
      runs.push_back({start, x - start});
    }
    if (runs == band_runs && band_height > 0) {
      ++band_height;
      continue;
    }
    close_band();
    band_runs = runs;
    band_top = y;
    band_height = 1;
  }
  close_band();
  QRegion region;
  if (!rects.empty()) region.setRects(rects.data(), static_cast<int>(rects.size()));
  return region;
}

void ShapeWindowFromPicture(QWidget* window, const QImage& picture) {
  if (window == nullptr) return;
  window->setMask(PictureRegion(picture));
}

}  // namespace corvane::app::ui
