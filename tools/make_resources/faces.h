#pragma once
// The 24 chat faces, one 24-pixel picture per face in the face table's
// order, drawn with QPainter (needs a QGuiApplication).

#include <QString>

namespace corvane::resources {

// Draws every face named by app::ui::FaceImageFile into `folder`. False when
// a file cannot be written.
bool DrawFaces(const QString& folder);

}  // namespace corvane::resources
