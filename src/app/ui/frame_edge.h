#pragma once
// One of the eight sizing handles around a window without a system frame:
// pressing any mouse button but the right one starts the desktop's own sizing
// operation from that edge or corner. UI thread only.

#include <QWidget>

namespace corvane::app::ui {

class TFrameEdge final : public QWidget {
  Q_OBJECT

 public:
  static constexpr int kThickness = 8;
  static constexpr int kCorner = 9;

  TFrameEdge(Qt::Edges edges, QWidget* parent);
  Qt::Edges Edges() const { return edges_; }

 signals:
  // A sizing operation was asked for; `started` is false when the desktop
  // could not start one (offscreen, some window managers).
  void SizingRequested(Qt::Edges edges, bool started);

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  Qt::Edges edges_;
};

}  // namespace corvane::app::ui
