/*
 * Builds a THotSpotImage from a named picture button's normal, hover and down pictures, with one
 * spot that covers the normal picture's rectangle and carries the hint.
 */
#include "app/ui/picture_button.h"

#include "app/ui/hot_spot_image.h"
#include "app/ui/ui_resources.h"

namespace corvane::app::ui {

THotSpotImage* NewPictureButton(const QString& name, const QString& hint, QWidget* parent) {
  auto* button = new THotSpotImage(parent);
  const QImage normal = ResourceImage(PictureButtonFile(name, ButtonState::kNormal));
  button->SetPicture(normal);
  THotSpot spot;
  // The spot takes the normal picture's size; the hover and down pictures do not affect it.
  spot.bounds = normal.rect();
  spot.hover_picture = ResourceImage(PictureButtonFile(name, ButtonState::kHover));
  spot.click_picture = ResourceImage(PictureButtonFile(name, ButtonState::kDown));
  spot.hint = hint;
  button->AddSpot(spot);
  return button;
}

}  // namespace corvane::app::ui
