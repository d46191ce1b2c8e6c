#pragma once
// Where a pop-up starts the slide to its resting place: one whole size away in
// the directions of the platform's window-animation flags (1 left to right,
// 2 right to left, 4 top to bottom, 8 bottom to top), drawn from 0..14.
// Opposite flags cancel; 0 just appears in place.

#include <QPoint>
#include <QSize>

namespace corvane::app::ui {

QPoint SlideStartOffset(int flags, const QSize& size);
// A combination of the four flags drawn at random from 0..14.
int RandomSlideFlags();

}  // namespace corvane::app::ui
