#pragma once
// TStepTrack: a slider track with a thumb, as the player strip draws them. A
// press on the track (at a height of 4..20 pixels, within `press_width`)
// reports the pressed x; a drag of the thumb moves it within the thumb range
// and reports the left edge where it was released. The owner places the
// thumb; the track never moves it by itself except while dragging.
// UI thread only.

#include <QWidget>

class QLabel;

namespace corvane::media::ui {

class TStepTrack final : public QWidget {
  Q_OBJECT

 public:
  TStepTrack(const QString& name, QSize size, int thumb_min, int thumb_max, int press_width,
             QWidget* parent = nullptr);

  void SetThumb(int left);
  int ThumbLeft() const;
  QLabel* Thumb() const { return thumb_; }

 signals:
  void Pressed(int x);
  void DragStarted();
  void Released(int left);

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  int Clamped(int left) const;

  QLabel* thumb_;
  const int thumb_min_;
  const int thumb_max_;
  const int press_width_;
  int grab_offset_ = 0;
  bool dragging_ = false;
};

}  // namespace corvane::media::ui
