/*
 * Draws the chat face pictures as transparent 24x24 ARGB PNG images. DrawFaces walks every face
 * index the UI face table counts and saves DrawFace's picture under that table's file name.
 * Indices below 17 are drawn from the looks table, which sets the skin for DrawHead and the shapes
 * for DrawEyes and DrawMouth, plus extra lines for two indices. Indices 17 to 23 are symbols from
 * DrawSymbol, and any higher index gives an empty transparent picture. A failed save does not stop
 * the loop; it only makes the result false.
 */
#include "faces.h"

#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>

#include "app/ui/ui_resources.h"

namespace corvane::resources {
namespace {

// Every coordinate below is in pixels of this 24-pixel square, drawn with antialiasing.
constexpr int kSize = 24;
const QColor kInk(0x4A, 0x32, 0x10);

// Each face combines one mouth and one eye shape, so one mouth or eye drawing can serve several
// faces.
enum class Mouth { kSmile, kGrin, kOpen, kFlat, kFrown, kTongue, kWavy, kKiss };
enum class Eyes { kDots, kWink, kHearts, kClosed, kTears, kShades, kWide };

struct FaceLook {
  Eyes eyes;
  Mouth mouth;
  QColor skin;
};

// The gradient centre (9, 8) lies up and left of the head's centre (12, 12), giving a highlight.
// The 21-pixel circle sits 1.5 pixels inside each edge, so the outline is not clipped.
void DrawHead(QPainter& p, const QColor& skin) {
  QRadialGradient fill(QPointF(9, 8), 14);
  fill.setColorAt(0, skin.lighter(125));
  fill.setColorAt(1, skin);
  p.setPen(QPen(skin.darker(160), 1));
  p.setBrush(fill);
  p.drawEllipse(QRectF(1.5, 1.5, 21, 21));
}

void DrawEyes(QPainter& p, Eyes eyes) {
  // Most eye cases keep this ink pen and brush. kHearts, kTears and kShades switch to their own
  // colours, and kClosed drops the brush.
  p.setPen(QPen(kInk, 1.6, Qt::SolidLine, Qt::RoundCap));
  p.setBrush(kInk);
  switch (eyes) {
    case Eyes::kDots:
      p.drawEllipse(QPointF(8.5, 9.5), 1.4, 1.8);
      p.drawEllipse(QPointF(15.5, 9.5), 1.4, 1.8);
      break;
    case Eyes::kWink:
      p.drawEllipse(QPointF(8.5, 9.5), 1.4, 1.8);
      p.drawLine(QPointF(13.5, 9.5), QPointF(17.5, 9.5));
      break;
    case Eyes::kHearts: {
      p.setPen(Qt::NoPen);
      p.setBrush(QColor(0xE0, 0x20, 0x40));
      // Both hearts share one path shape, built around the two eye centres x = 8.5 and x = 15.5
      // with its point at y = 12.
      for (qreal x : {8.5, 15.5}) {
        QPainterPath heart;
        heart.moveTo(x, 12);
        heart.cubicTo(x - 4, 9, x - 2, 6, x, 8);
        heart.cubicTo(x + 2, 6, x + 4, 9, x, 12);
        p.drawPath(heart);
      }
      break;
    }
    case Eyes::kClosed:
      p.setBrush(Qt::NoBrush);
      // Qt arc angles are in sixteenths of a degree, counter-clockwise from three o'clock, so 0 to
      // 180*16 is the ellipse's upper half: an arc bowed upward.
      p.drawArc(QRectF(6, 8, 5, 4), 0, 180 * 16);
      p.drawArc(QRectF(13, 8, 5, 4), 0, 180 * 16);
      break;
    case Eyes::kTears:
      p.drawEllipse(QPointF(8.5, 9.5), 1.4, 1.8);
      p.drawEllipse(QPointF(15.5, 9.5), 1.4, 1.8);
      p.setPen(Qt::NoPen);
      p.setBrush(QColor(0x40, 0x90, 0xF0));
      p.drawEllipse(QPointF(7.5, 14), 1.3, 2.2);
      p.drawEllipse(QPointF(16.5, 14), 1.3, 2.2);
      break;
    case Eyes::kShades:
      p.setPen(Qt::NoPen);
      p.setBrush(QColor(0x20, 0x20, 0x20));
      p.drawRoundedRect(QRectF(4.5, 7.5, 6.5, 4), 1.5, 1.5);
      p.drawRoundedRect(QRectF(13, 7.5, 6.5, 4), 1.5, 1.5);
      p.setPen(QPen(QColor(0x20, 0x20, 0x20), 1));
      p.drawLine(QPointF(11, 8.5), QPointF(13, 8.5));
      break;
    case Eyes::kWide:
      p.setBrush(Qt::white);
      p.setPen(QPen(kInk, 1));
      p.drawEllipse(QPointF(8.5, 9.5), 2.6, 3);
      p.drawEllipse(QPointF(15.5, 9.5), 2.6, 3);
      p.setBrush(kInk);
      p.drawEllipse(QPointF(8.5, 10), 1, 1.2);
      p.drawEllipse(QPointF(15.5, 10), 1, 1.2);
      break;
  }
}

void DrawMouth(QPainter& p, Mouth mouth) {
  p.setPen(QPen(kInk, 1.5, Qt::SolidLine, Qt::RoundCap));
  p.setBrush(Qt::NoBrush);
  switch (mouth) {
    // Starts at 200 degrees and spans 140 degrees to 340, the lower part of the ellipse, so the
    // curve bows down as a smile.
    case Mouth::kSmile: p.drawArc(QRectF(7, 10, 10, 7), 200 * 16, 140 * 16); break;
    case Mouth::kGrin: {
      QPainterPath grin;
      grin.moveTo(6.5, 14);
      grin.quadTo(12, 22, 17.5, 14);
      // Closing the subpath joins the curve's end back to (6.5, 14), so the filled grin has a
      // straight top edge.
      grin.closeSubpath();
      p.setBrush(Qt::white);
      p.drawPath(grin);
      break;
    }
    case Mouth::kOpen:
      p.setBrush(kInk);
      p.drawEllipse(QPointF(12, 16.5), 2.2, 2.8);
      break;
    case Mouth::kFlat: p.drawLine(QPointF(8, 16), QPointF(16, 16)); break;
    // From 20 to 160 degrees is the ellipse's upper part, the smile's arc turned over.
    case Mouth::kFrown: p.drawArc(QRectF(7, 15, 10, 6), 20 * 16, 140 * 16); break;
    case Mouth::kTongue:
      // The tongue face reuses the smile arc and adds a filled tongue below and right of centre.
      p.drawArc(QRectF(7, 10, 10, 7), 200 * 16, 140 * 16);
      p.setPen(Qt::NoPen);
      p.setBrush(QColor(0xE8, 0x50, 0x60));
      p.drawEllipse(QPointF(13.5, 17.5), 2, 2.4);
      break;
    case Mouth::kWavy: {
      QPainterPath wave;
      wave.moveTo(7, 16);
      wave.cubicTo(9, 14, 10, 18, 12, 16);
      wave.cubicTo(14, 14, 15, 18, 17, 16);
      p.drawPath(wave);
      break;
    }
    case Mouth::kKiss:
      p.setPen(Qt::NoPen);
      p.setBrush(QColor(0xD0, 0x20, 0x40));
      p.drawEllipse(QPointF(12, 16), 2.6, 2);
      break;
  }
}

void DrawRose(QPainter& p, bool wilted) {
  p.setPen(QPen(QColor(0x2E, 0x8B, 0x3A), 1.6));
  QPainterPath stem;
  stem.moveTo(12, 12);
  // The control point and end point lean right for the wilted rose (x 17, then 14), giving a bent
  // stem. For the fresh rose they stay near x = 12, so the stem is almost straight.
  stem.quadTo(wilted ? 17 : 11, 17, wilted ? 14 : 12, 23);
  p.drawPath(stem);
  p.setPen(Qt::NoPen);
  p.setBrush(wilted ? QColor(0x80, 0x50, 0x40) : QColor(0xE0, 0x20, 0x40));
  const QPointF centre = wilted ? QPointF(15, 9) : QPointF(12, 8);
  for (int petal = 0; petal < 5; ++petal) {
    p.save();
    p.translate(centre);
    // Five petals at 72 degrees cover the full turn. save/restore keeps each rotation from adding
    // to the next, and the wilted rose turns its petals 40 degrees around a centre moved right.
    p.rotate(petal * 72 + (wilted ? 40 : 0));
    p.drawEllipse(QPointF(0, -3), 3, 4);
    p.restore();
  }
  p.setBrush(wilted ? QColor(0x60, 0x38, 0x28) : QColor(0xA0, 0x10, 0x30));
  p.drawEllipse(centre, 2, 2);
}

// Only indices 17 to 23 draw anything; the default case leaves the picture transparent.
void DrawSymbol(QPainter& p, int index) {
  switch (index) {
    case 17: DrawRose(p, false); break;
    case 18: DrawRose(p, true); break;
    case 19: {  // OK: a raised thumb
      p.setPen(QPen(QColor(0x9A, 0x60, 0x20), 1));
      p.setBrush(QColor(0xF6, 0xC8, 0x7A));
      p.drawRoundedRect(QRectF(6, 10, 12, 11), 3, 3);
      p.drawRoundedRect(QRectF(9, 2, 5, 11), 2.5, 2.5);
      break;
    }
    case 20: {  // lips
      QPainterPath lips;
      lips.moveTo(3, 12);
      lips.cubicTo(7, 5, 10, 8, 12, 9);
      lips.cubicTo(14, 8, 17, 5, 21, 12);
      lips.cubicTo(17, 20, 7, 20, 3, 12);
      p.setPen(QPen(QColor(0x90, 0x10, 0x20), 1));
      p.setBrush(QColor(0xE0, 0x20, 0x40));
      p.drawPath(lips);
      p.drawLine(QPointF(4, 12), QPointF(20, 12));
      break;
    }
    case 21: {  // mail
      p.setPen(QPen(QColor(0x50, 0x60, 0x80), 1.2));
      p.setBrush(Qt::white);
      p.drawRect(QRectF(2.5, 5.5, 19, 13));
      p.drawLine(QPointF(2.5, 5.5), QPointF(12, 13));
      p.drawLine(QPointF(21.5, 5.5), QPointF(12, 13));
      break;
    }
    case 22: {  // music
      p.setPen(QPen(QColor(0x2F, 0x6D, 0xB5), 2));
      p.setBrush(QColor(0x2F, 0x6D, 0xB5));
      p.drawLine(QPointF(9, 17), QPointF(9, 4));
      p.drawLine(QPointF(18, 15), QPointF(18, 3));
      p.drawLine(QPointF(9, 4), QPointF(18, 3));
      p.drawEllipse(QPointF(7, 17.5), 2.6, 2);
      p.drawEllipse(QPointF(16, 15.5), 2.6, 2);
      break;
    }
    case 23: {  // good night: a moon and a star
      p.setPen(Qt::NoPen);
      p.setBrush(QColor(0x1E, 0x2A, 0x50));
      p.drawRoundedRect(QRectF(1, 1, 22, 22), 4, 4);
      QPainterPath moon;
      moon.addEllipse(QRectF(4, 4, 13, 13));
      QPainterPath bite;
      bite.addEllipse(QRectF(8, 2, 13, 13));
      p.setBrush(QColor(0xF8, 0xE0, 0x60));
      // Subtracting the offset circle leaves a crescent. The star is the small dot drawn after it,
      // in the same yellow.
      p.drawPath(moon.subtracted(bite));
      p.drawEllipse(QPointF(18, 18), 1.5, 1.5);
      break;
    }
    default: break;
  }
}

QImage DrawFace(int index) {
  static const QColor yellow(0xFF, 0xD2, 0x3C), red(0xF0, 0x6A, 0x4A), pale(0xE8, 0xE0, 0x90),
      pink(0xFF, 0xB0, 0xB8), blue(0xB0, 0xC8, 0xF0);
  // Built once on the first call. Entries 3 and 9 hold the same look; only the extra eyelid line
  // below tells them apart.
  static const FaceLook looks[17] = {
      {Eyes::kDots, Mouth::kSmile, yellow},   // :) 微笑
      {Eyes::kClosed, Mouth::kGrin, yellow},  // :D 大笑
      {Eyes::kWink, Mouth::kSmile, yellow},   // ;) 会心一笑
      {Eyes::kWink, Mouth::kTongue, yellow},  // ;0 开玩笑
      {Eyes::kWide, Mouth::kOpen, pale},      // ;P 惊恐
      {Eyes::kHearts, Mouth::kGrin, yellow},  // :H 色迷迷的笑
      {Eyes::kDots, Mouth::kWavy, pale},      // :S 愁眉苦脸
      {Eyes::kDots, Mouth::kFrown, red},      // :$ 生气
      {Eyes::kDots, Mouth::kFrown, yellow},   // !( 难过
      {Eyes::kWink, Mouth::kTongue, yellow},  // ;( 做鬼脸
      {Eyes::kTears, Mouth::kFrown, blue},    // ;| 哭
      {Eyes::kHearts, Mouth::kSmile, yellow}, // (A 色迷迷的看
      {Eyes::kClosed, Mouth::kFlat, pale},    // (L 无聊
      {Eyes::kClosed, Mouth::kSmile, pink},   // (U 害羞
      {Eyes::kShades, Mouth::kSmile, yellow}, // (S 酷哥
      {Eyes::kHearts, Mouth::kKiss, pink},    // (@ 爱
      {Eyes::kTears, Mouth::kWavy, blue},     // (^ 伤心
  };
  // Filling with transparency before painting keeps everything outside the head see-through in the
  // ARGB image.
  QImage image(kSize, kSize, QImage::Format_ARGB32);
  image.fill(Qt::transparent);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  // An index below 17 selects the table look; indices from 17 on go to DrawSymbol.
  if (index < 17) {
    const FaceLook& look = looks[index];
    DrawHead(p, look.skin);
    DrawEyes(p, look.eyes);
    DrawMouth(p, look.mouth);
    // Index 7 has the same eyes and mouth as index 8 and differs by red skin and these slanted
    // brows.
    if (index == 7) {  // angry brows
      p.setPen(QPen(kInk, 1.5));
      p.drawLine(QPointF(6, 6), QPointF(10.5, 7.5));
      p.drawLine(QPointF(18, 6), QPointF(13.5, 7.5));
    }
    if (index == 9) {  // a pulled eyelid
      p.setPen(QPen(kInk, 1.2));
      p.drawLine(QPointF(16, 5), QPointF(16, 12));
    }
  } else {
    DrawSymbol(p, index);
  }
  return image;
}

}  // namespace

// Each file is tried even after an earlier failure, and the return value is false when any save
// failed.
bool DrawFaces(const QString& folder) {
  bool ok = true;
  for (int index = 0; index < app::ui::kFaceImageCount; ++index) {
    const QString path = folder + QLatin1Char('/') + app::ui::FaceImageFile(index);
    // Creates any subfolder in the face's file name. The result is ignored, so a folder that
    // cannot be made shows up as a failed save.
    QDir().mkpath(QFileInfo(path).absolutePath());
    // The save is written before `&& ok` so that short-circuiting never skips writing a file after
    // an earlier failure.
    ok = DrawFace(index).save(path, "PNG") && ok;
  }
  return ok;
}

}  // namespace corvane::resources
