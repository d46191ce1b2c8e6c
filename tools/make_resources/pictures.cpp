/*
 * Draws the shipped interface pictures into a folder as PNG files. These are the tray icons for
 * each status and for the message and login frames, the small status icons, three-state caption
 * and title-bar buttons, and the notice background. File names and frame counts come from the
 * app::ui name functions. DrawBadge and DrawNote are laid out for a 32-pixel box and scale to the
 * size they are given. DrawPictures tries every save and returns true only when all of them
 * succeed.
 */
#include "pictures.h"

#include <QDir>
#include <QFileInfo>
#include <QFont>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>

#include "app/ui/form_corvane_msg.h"
#include "app/ui/ui_resources.h"

namespace corvane::resources {
namespace {

using app::ui::ButtonState;
using app::ui::TrayImages;

// Status colours, indexed by status number: offline, online, busy, away, custom.
const QColor kStatusColours[app::ui::kStatusCount] = {
    QColor(0x8C, 0x8C, 0x8C), QColor(0x2E, 0xA0, 0x43), QColor(0xD7, 0x3A, 0x49),
    QColor(0xE3, 0xA0, 0x08), QColor(0x3B, 0x82, 0xF6)};
// Used for the notice's header strip.
const QColor kAccent(0x2F, 0x6D, 0xB5);
// The notice background's outside colour (its top-left pixel); nothing inside
// may use it.
const QColor kCutColour(0xFF, 0x00, 0xFF);
// Qt picks the font by family name and falls back to another when it is not installed, so caption
// rendering depends on the fonts of the machine running the tool.
constexpr const char* kCjkFont = "Noto Sans CJK SC";

QImage NewImage(int width, int height) {
  QImage image(width, height, QImage::Format_ARGB32);
  image.fill(Qt::transparent);
  return image;
}

// Creates the folders in `relative` first. The mkpath result is ignored, and only the PNG save
// decides the return value.
bool Save(const QImage& image, const QString& folder, const QString& relative) {
  const QString path = folder + QLatin1Char('/') + relative;
  QDir().mkpath(QFileInfo(path).absolutePath());
  return image.save(path, "PNG");
}

// A white eighth note inside a box of `size` pixels.
void DrawNote(QPainter& painter, qreal size, const QColor& colour = Qt::white) {
  // One unit is size/32. At size 20, as in the notice, u = 0.625, so the note head sits at (7.5,
  // 13.75).
  const qreal u = size / 32.0;
  painter.save();
  painter.setPen(Qt::NoPen);
  painter.setBrush(colour);
  // Only the note head is tilted by -20 degrees, inside save/restore. The stem and flag use the
  // untilted frame, and the painter is left with a flat-cap pen and no brush.
  painter.translate(12 * u, 22 * u);
  painter.rotate(-20);
  painter.drawEllipse(QPointF(0, 0), 4.2 * u, 3.0 * u);
  painter.restore();
  painter.setPen(QPen(colour, 1.8 * u, Qt::SolidLine, Qt::FlatCap));
  painter.drawLine(QPointF(15.6 * u, 21 * u), QPointF(15.6 * u, 7 * u));
  QPainterPath flag(QPointF(15.6 * u, 7 * u));
  flag.cubicTo(QPointF(17 * u, 11 * u), QPointF(22 * u, 11 * u), QPointF(20.5 * u, 17 * u));
  painter.setBrush(Qt::NoBrush);
  painter.drawPath(flag);
}

void DrawBadge(QPainter& painter, qreal size, const QColor& colour) {
  // The gradient centre sits up and left for a highlight. The outline is size/32 wide: 1 pixel at
  // 32, half a pixel at 16.
  QRadialGradient fill(QPointF(size * 0.38, size * 0.32), size * 0.6);
  fill.setColorAt(0, colour.lighter(140));
  fill.setColorAt(1, colour.darker(115));
  painter.setPen(QPen(colour.darker(150), size / 32.0));
  painter.setBrush(fill);
  painter.drawEllipse(QRectF(1, 1, size - 2, size - 2));
}

QImage TrayStatusIcon(int status) {
  QImage image = NewImage(32, 32);
  QPainter painter(&image);
  painter.setRenderHint(QPainter::Antialiasing);
  DrawBadge(painter, 32, kStatusColours[status]);
  DrawNote(painter, 32);
  return image;
}

QImage TrayMessageIcon(bool lit) {
  QImage image = NewImage(32, 32);
  QPainter painter(&image);
  painter.setRenderHint(QPainter::Antialiasing);
  // Frame 0 is drawn fully opaque and every other frame at 35 percent.
  painter.setOpacity(lit ? 1.0 : 0.35);
  painter.setPen(QPen(QColor(0x8A, 0x5A, 0x00), 1.5));
  painter.setBrush(QColor(0xFF, 0xE0, 0x8A));
  const QRectF envelope(3, 8, 26, 17);
  painter.drawRoundedRect(envelope, 2, 2);
  // The polyline runs from just inside both top corners down to (16, 18), drawing the envelope
  // flap.
  painter.drawPolyline(QPolygonF({envelope.topLeft() + QPointF(1, 1), QPointF(16, 18),
                                  envelope.topRight() + QPointF(-1, 1)}));
  return image;
}

// The grey note with a blue arc that moves a quarter turn per frame.
QImage TrayLoginIcon(int frame) {
  QImage image = NewImage(32, 32);
  QPainter painter(&image);
  painter.setRenderHint(QPainter::Antialiasing);
  DrawBadge(painter, 32, kStatusColours[0]);
  DrawNote(painter, 32);
  painter.setPen(QPen(QColor(0x7F, 0xC8, 0xFF), 3, Qt::SolidLine, Qt::RoundCap));
  painter.setBrush(Qt::NoBrush);
  // The start angle is 90 - 90*frame degrees: frame 0 starts at twelve o'clock, frame 1 at three,
  // frame 2 at six. Each frame moves the 80-degree arc a quarter turn clockwise.
  painter.drawArc(QRectF(2.5, 2.5, 27, 27), (90 - 90 * frame) * 16, 80 * 16);
  return image;
}

QImage StatusImage(int status) {
  QImage image = NewImage(16, 16);
  QPainter painter(&image);
  painter.setRenderHint(QPainter::Antialiasing);
  const QColor colour = kStatusColours[status];
  // Offline gets a hollow grey ring on a light fill, with no badge or glyph, and returns early.
  if (status == 0) {
    painter.setPen(QPen(colour, 2));
    painter.setBrush(QColor(0xE6, 0xE6, 0xE6));
    painter.drawEllipse(QRectF(2, 2, 12, 12));
    return image;
  }
  DrawBadge(painter, 16, colour);
  painter.setPen(QPen(Qt::white, 1.6, Qt::SolidLine, Qt::RoundCap));
  painter.setBrush(Qt::white);
  switch (status) {
    case 2:  // busy: a bar
      painter.drawLine(QPointF(4.5, 8), QPointF(11.5, 8));
      break;
    case 3:  // away: clock hands
      painter.drawLine(QPointF(8, 8), QPointF(8, 4.5));
      painter.drawLine(QPointF(8, 8), QPointF(11, 9.5));
      break;
    case 4:  // custom: a dot
      painter.drawEllipse(QPointF(8, 8), 2, 2);
      break;
    // Covers status 1 and any other value not listed above.
    default:  // online: a tick
      painter.drawPolyline(QPolygonF({QPointF(4.5, 8.5), QPointF(7, 11), QPointF(11.5, 5)}));
      break;
  }
  return image;
}

// A 72x24 button with a Chinese caption.
QImage CaptionButton(const QString& caption, ButtonState state) {
  QImage image = NewImage(72, 24);
  QPainter painter(&image);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setRenderHint(QPainter::TextAntialiasing);
  // Normal is the default. Hover is lighter. Down puts the darker colour on top, which turns the
  // gradient over for a pressed look.
  QColor top(0x4A, 0x90, 0xD9), bottom(0x2F, 0x6D, 0xB5);
  if (state == ButtonState::kHover) {
    top = QColor(0x6A, 0xAA, 0xE8);
    bottom = QColor(0x3F, 0x7F, 0xC8);
  } else if (state == ButtonState::kDown) {
    top = QColor(0x24, 0x57, 0x94);
    bottom = QColor(0x3A, 0x78, 0xC0);
  }
  QLinearGradient fill(0, 0, 0, 24);
  fill.setColorAt(0, top);
  fill.setColorAt(1, bottom);
  painter.setPen(QPen(QColor(0x1F, 0x4E, 0x86), 1));
  painter.setBrush(fill);
  painter.drawRoundedRect(QRectF(0.5, 0.5, 71, 23), 4, 4);
  QFont font(QString::fromLatin1(kCjkFont));
  font.setPixelSize(13);
  painter.setFont(font);
  painter.setPen(Qt::white);
  // When pressed, the caption moves one pixel right and down.
  const int shift = state == ButtonState::kDown ? 1 : 0;
  painter.drawText(QRect(shift, shift, 72, 24), Qt::AlignCenter, caption);
  return image;
}

// An 18x18 title-bar button: a glyph on nothing, on a tint when hovered or down.
QImage GlyphButton(bool close, ButtonState state) {
  QImage image = NewImage(18, 18);
  QPainter painter(&image);
  painter.setRenderHint(QPainter::Antialiasing);
  QColor glyph(0x40, 0x40, 0x40);
  // A normal button has only its glyph on transparency. Hover and down add a red tint for close or
  // a blue tint otherwise, down darker by 125, and the glyph turns white.
  if (state != ButtonState::kNormal) {
    QColor tint = close ? QColor(0xD9, 0x3B, 0x3B) : QColor(0x9C, 0xB8, 0xDC);
    if (state == ButtonState::kDown) tint = tint.darker(125);
    painter.setPen(Qt::NoPen);
    painter.setBrush(tint);
    painter.drawRoundedRect(QRectF(0, 0, 18, 18), 3, 3);
    glyph = Qt::white;
  }
  painter.setPen(QPen(glyph, 2, Qt::SolidLine, Qt::RoundCap));
  if (close) {
    painter.drawLine(QPointF(5, 5), QPointF(13, 13));
    painter.drawLine(QPointF(13, 5), QPointF(5, 13));
  } else {
    painter.drawLine(QPointF(5, 12), QPointF(13, 12));
  }
  return image;
}

// The notice pop-up: a rounded panel with a header strip. The outside keeps the
// cut colour and the outline is drawn without smoothing, so the shape taken
// from the picture has no fringe.
QImage NoticeBackground() {
  // The size comes from the notice form's own constants, so the picture matches the window it
  // shapes.
  const int width = app::ui::TFormCorvaneMsg::kWidth;
  const int height = app::ui::TFormCorvaneMsg::kHeight;
  QImage image(width, height, QImage::Format_ARGB32);
  image.fill(kCutColour);
  QPainter painter(&image);
  QPainterPath panel;
  panel.addRoundedRect(QRectF(0, 0, width, height), 8, 8);
  QLinearGradient fill(0, 0, 0, height);
  fill.setColorAt(0, QColor(0xEA, 0xF3, 0xFF));
  fill.setColorAt(1, QColor(0xC9, 0xDD, 0xF7));
  painter.fillPath(panel, fill);
  // Clipping to the panel keeps the square header fill inside the rounded top corners.
  painter.setClipPath(panel);
  painter.fillRect(QRect(0, 0, width, 24), kAccent);
  painter.setClipping(false);
  // Antialiasing is switched on only after the panel and header are filled, so only the note is
  // smoothed, and it lies inside the panel.
  painter.setRenderHint(QPainter::Antialiasing);
  painter.save();
  painter.translate(6, 2);
  // The 20-pixel note, moved to (6, 2), fits inside the 24-pixel header strip.
  DrawNote(painter, 20);
  painter.restore();
  return image;
}

}  // namespace

bool DrawPictures(const QString& folder) {
  bool ok = true;
  const QStringList normal = app::ui::TrayImageFiles(TrayImages::kNormal);
  // The position in the file list is used as the status number for the icon colour.
  for (int status = 0; status < normal.size(); ++status) ok = Save(TrayStatusIcon(status), folder, normal[status]) && ok;
  const QStringList message = app::ui::TrayImageFiles(TrayImages::kMessage);
  // Only the first message frame is drawn lit; every later one is dim.
  for (int frame = 0; frame < message.size(); ++frame) ok = Save(TrayMessageIcon(frame == 0), folder, message[frame]) && ok;
  const QStringList login = app::ui::TrayImageFiles(TrayImages::kLogin);
  for (int frame = 0; frame < login.size(); ++frame) ok = Save(TrayLoginIcon(frame), folder, login[frame]) && ok;
  for (int status = 0; status < app::ui::kStatusCount; ++status) {
    ok = Save(StatusImage(status), folder, app::ui::StatusImageFile(status)) && ok;
  }

  // Each pair holds the file-name key passed to PictureButtonFile and the caption drawn on the
  // button.
  const QString captions[][2] = {{QStringLiteral("login"), QStringLiteral("登录")},
                                 {QStringLiteral("register"), QStringLiteral("注册")},
                                 {QStringLiteral("ok"), QStringLiteral("确定")}};
  // Three states times five buttons (three captions, close, minimise) give fifteen button files.
  for (ButtonState state : {ButtonState::kNormal, ButtonState::kHover, ButtonState::kDown}) {
    for (const auto& [name, caption] : captions) {
      ok = Save(CaptionButton(caption, state), folder, app::ui::PictureButtonFile(name, state)) && ok;
    }
    ok = Save(GlyphButton(true, state), folder, app::ui::PictureButtonFile(QStringLiteral("close"), state)) && ok;
    ok = Save(GlyphButton(false, state), folder, app::ui::PictureButtonFile(QStringLiteral("minimise"), state)) && ok;
  }
  ok = Save(NoticeBackground(), folder, QString::fromLatin1(app::ui::kNoticeBackgroundFile)) && ok;
  return ok;
}

}  // namespace corvane::resources
