#pragma once
// The chat window's face picker: a 6 by 4 grid of 30-pixel cells, one face
// picture each. The mouse selects the cell under it and the hint names the
// face; a click or Enter picks it; Esc cancels; losing the focus hides it.
// UI thread only.

#include <QWidget>

namespace corvane::contacts::ui {

class TFacePanel final : public QWidget {
  Q_OBJECT

 public:
  explicit TFacePanel(QWidget* parent = nullptr);
  int Selected() const { return selected_; }
  void Select(int cell);

 signals:
  void picked(int face);
  void cancelled();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;

 private:
  int selected_ = 0;
};

// The face's picture (24 pixels), a grey square when the file is missing.
QImage FacePicture(int face);

}  // namespace corvane::contacts::ui
