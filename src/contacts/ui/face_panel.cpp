/*
 * Draws the face picker grid and turns mouse and key input into a selected cell, reporting the
 * final choice through picked or cancelled. Every movement goes through Select, which clamps the
 * cell and refreshes the hint and the painting; FaceCellAt gives the cell under the mouse.
 */
#include "contacts/ui/face_panel.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

#include "app/ui/ui_resources.h"
#include "contacts/face_table.h"

namespace corvane::contacts::ui {

QImage FacePicture(int face) {
  QImage image = app::ui::ResourceImage(app::ui::FaceImageFile(face));
  // A missing or unreadable image becomes a plain grey 24-pixel square, so painting never draws a
  // null image.
  if (image.isNull()) {
    image = QImage(24, 24, QImage::Format_ARGB32);
    image.fill(QColor(0xC0, 0xC0, 0xC0));
  }
  return image;
}

TFacePanel::TFacePanel(QWidget* parent) : QWidget(parent) {
  // The extra pixel holds the right and bottom border: drawRect with a 1-pixel pen on the last
  // cell reaches one pixel past the columns times the cell size.
  setFixedSize(kFaceColumns * kFaceCellPixels + 1, kFaceRows * kFaceCellPixels + 1);
  setMouseTracking(true);
  setFocusPolicy(Qt::StrongFocus);
  setAutoFillBackground(true);
  Select(0);
}

void TFacePanel::Select(int cell) {
  // Clamping makes the arrow keys stop at the ends: Up from the first row lands on cell 0, and
  // Down from the last row on the final cell.
  selected_ = std::clamp(cell, 0, kFaceCount - 1);
  setToolTip(QString::fromStdString(FaceHint(selected_)));
  update();
}

void TFacePanel::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(rect(), Qt::white);
  painter.setPen(QColor(0xC8, 0xD0, 0xE0));
  for (int face = 0; face < kFaceCount; ++face) {
    const QRect cell((face % kFaceColumns) * kFaceCellPixels, (face / kFaceColumns) * kFaceCellPixels,
                     kFaceCellPixels, kFaceCellPixels);
    if (face == selected_) painter.fillRect(cell, QColor(0xD8, 0xE8, 0xFF));
    painter.drawRect(cell);
    painter.drawImage(cell.topLeft() + QPoint(3, 3), FacePicture(face));
  }
}

void TFacePanel::mouseMoveEvent(QMouseEvent* event) {
  Select(FaceCellAt(event->position().toPoint().x(), event->position().toPoint().y()));
}

void TFacePanel::mousePressEvent(QMouseEvent* event) {
  Select(FaceCellAt(event->position().toPoint().x(), event->position().toPoint().y()));
  emit picked(selected_);
}

void TFacePanel::keyPressEvent(QKeyEvent* event) {
  switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter: emit picked(selected_); return;
    case Qt::Key_Escape: emit cancelled(); return;
    case Qt::Key_Left: Select(selected_ - 1); return;
    case Qt::Key_Right: Select(selected_ + 1); return;
    case Qt::Key_Up: Select(selected_ - kFaceColumns); return;
    case Qt::Key_Down: Select(selected_ + kFaceColumns); return;
    default: QWidget::keyPressEvent(event);
  }
}

void TFacePanel::focusOutEvent(QFocusEvent* event) {
  QWidget::focusOutEvent(event);
  hide();
}

}  // namespace corvane::contacts::ui
