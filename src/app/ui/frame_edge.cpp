/*
 * Draws one sizing handle of a frameless window and hands the actual resizing to the desktop
 * through QWindow::startSystemResize. The handle's cursor and its fixed dimension both follow from
 * which edges it holds.
 */
#include "app/ui/frame_edge.h"

#include <QMouseEvent>
#include <QPainter>
#include <QWindow>

namespace corvane::app::ui {
namespace {

Qt::CursorShape CursorFor(Qt::Edges edges) {
  const bool horizontal = edges & (Qt::LeftEdge | Qt::RightEdge);
  const bool vertical = edges & (Qt::TopEdge | Qt::BottomEdge);
  if (horizontal && vertical) {
    // Top-left and bottom-right get the falling-diagonal cursor; the other two corners get the
    // rising one.
    const bool falling = edges == (Qt::TopEdge | Qt::LeftEdge) || edges == (Qt::BottomEdge | Qt::RightEdge);
    return falling ? Qt::SizeFDiagCursor : Qt::SizeBDiagCursor;
  }
  return horizontal ? Qt::SizeHorCursor : Qt::SizeVerCursor;
}

}  // namespace

TFrameEdge::TFrameEdge(Qt::Edges edges, QWidget* parent) : QWidget(parent), edges_(edges) {
  setCursor(CursorFor(edges));
  const bool horizontal = edges & (Qt::LeftEdge | Qt::RightEdge);
  const bool vertical = edges & (Qt::TopEdge | Qt::BottomEdge);
  if (horizontal && vertical) {
    setFixedSize(kCorner, kCorner);
  } else if (horizontal) {
    setFixedWidth(kThickness);
  } else {
    setFixedHeight(kThickness);
  }
}

void TFrameEdge::mousePressEvent(QMouseEvent* event) {
  if (event->button() == Qt::RightButton) return;
  QWindow* handle = window()->windowHandle();
  // A missing native window counts as not started; the signal goes out in either case.
  const bool started = handle != nullptr && handle->startSystemResize(edges_);
  emit SizingRequested(edges_, started);
}

void TFrameEdge::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(rect(), QColor(0x3a, 0x6e, 0xa5));
}

}  // namespace corvane::app::ui
