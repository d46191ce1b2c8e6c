/*
 * Turns animation flag bits into a starting offset of whole widths and heights, and draws random
 * flag combinations.
 */
#include "app/ui/slide_in.h"

#include <QRandomGenerator>

namespace corvane::app::ui {

QPoint SlideStartOffset(int flags, const QSize& size) {
  // For example, flags 9 (1 and 8) with size 200×100 give (-200, 100).
  const int dx = ((flags & 1) ? -1 : 0) + ((flags & 2) ? 1 : 0);
  const int dy = ((flags & 4) ? -1 : 0) + ((flags & 8) ? 1 : 0);
  return QPoint(dx * size.width(), dy * size.height());
}

// bounded(15) excludes 15, so the result is 0 to 14.
int RandomSlideFlags() { return static_cast<int>(QRandomGenerator::global()->bounded(15)); }

}  // namespace corvane::app::ui
