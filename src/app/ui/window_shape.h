#pragma once
// Window regions: rounded corners, and shapes cut from a picture.

#include <QRegion>

class QImage;
class QWidget;

namespace corvane::app::ui {

// Limits `window` to a rounded rectangle of its current size whose corner
// ellipses are `corner` pixels wide and high. Call again after a resize.
void RoundWindow(QWidget* window, int corner);

// The pixels of `picture` whose colour differs from its top-left pixel's (the
// union of those runs in every column); empty for an empty picture.
QRegion PictureRegion(const QImage& picture);

// Limits `window` to PictureRegion(picture), the picture drawn at the window's
// top-left corner. A picture of one colour gives an empty region, which clears
// the mask (the window shows whole).
void ShapeWindowFromPicture(QWidget* window, const QImage& picture);

}  // namespace corvane::app::ui
