/*
 * Tests THotSpotImage, a widget that shows a picture with shaped spots that swap in a hover or
 * click picture, set a tooltip and emit signals. The fixture gives it a red 60x40 picture with one
 * triangle spot, shows it and waits until it is exposed. Each test moves and clicks the mouse
 * through QTest, then reads the colour of grabbed pixels, HoverSpot and PressedSpot (-1 meaning no
 * spot), the tooltip and signal spies. The last test checks only SpotAt for ellipse and rectangle
 * spots.
 */
#include "app/ui/hot_spot_image.h"

#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QTest>

namespace corvane::app::ui {
namespace {

// Every picture has the same 60x40 size, which the widget takes as its own size.
QImage Filled(QColor colour) {
  QImage image(60, 40, QImage::Format_RGB32);
  image.fill(colour);
  return image;
}

// A red 60x40 button with one triangle spot: green when hovered, blue when
// pressed.
class HotSpotImageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    button.SetPicture(Filled(Qt::red));
    THotSpot spot;
    spot.shape = THotSpot::Shape::kPolygon;
    spot.polygon = QPolygon({QPoint(10, 5), QPoint(50, 5), QPoint(30, 35)});
    spot.hover_picture = Filled(Qt::green);
    spot.click_picture = Filled(Qt::blue);
    spot.hint = QStringLiteral("三角");
    // The first spot added gets number 0, the number that HoverSpot, PressedSpot and HotSpotClick
    // report for it.
    ASSERT_EQ(button.AddSpot(spot), 0);
    button.show();
    // Mouse events and grab() need a shown, painted widget, so a test must not start before
    // exposure.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&button));
  }

  // grab() renders the widget as it is now, so the colour tells which picture is drawn at that
  // point.
  QColor Shown(QPoint point) { return button.grab().toImage().pixelColor(point); }

  THotSpotImage button;
  const QPoint inside{30, 12};
  // (12,30) lies in the triangle's box, x 10..50 and y 5..35, but at y=30 the triangle spans only
  // x 26.7..33.3; at y=12 it spans 14.7..45.3, so (30,12) is inside.
  const QPoint inside_box_outside_triangle{12, 30};
};

TEST_F(HotSpotImageTest, TakesThePictureSize) { EXPECT_EQ(button.size(), QSize(60, 40)); }

TEST_F(HotSpotImageTest, HoverShowsTheHoverPictureOnlyOverTheSpot) {
  QTest::mouseMove(&button, inside);
  EXPECT_EQ(button.HoverSpot(), 0);
  EXPECT_EQ(button.toolTip(), QStringLiteral("三角"));
  EXPECT_EQ(Shown(inside), QColor(Qt::green));
  EXPECT_EQ(Shown(QPoint(2, 2)), QColor(Qt::red));

  QTest::mouseMove(&button, inside_box_outside_triangle);
  EXPECT_EQ(button.HoverSpot(), -1);
  EXPECT_TRUE(button.toolTip().isEmpty());
  EXPECT_EQ(Shown(inside), QColor(Qt::red));
}

TEST_F(HotSpotImageTest, PressShowsTheClickPictureAndReleaseOverTheSpotClicks) {
  QSignalSpy spot_clicks(&button, &THotSpotImage::HotSpotClick);
  QSignalSpy clicks(&button, &THotSpotImage::Clicked);
  QTest::mouseMove(&button, inside);
  QTest::mousePress(&button, Qt::LeftButton, {}, inside);
  EXPECT_EQ(button.PressedSpot(), 0);
  EXPECT_EQ(Shown(inside), QColor(Qt::blue));
  QTest::mouseRelease(&button, Qt::LeftButton, {}, inside);
  ASSERT_EQ(spot_clicks.count(), 1);
  EXPECT_EQ(spot_clicks.at(0).at(0).toInt(), 0);
  EXPECT_EQ(clicks.count(), 1);
  EXPECT_EQ(button.PressedSpot(), -1);
  EXPECT_EQ(Shown(inside), QColor(Qt::green));
}

TEST_F(HotSpotImageTest, ReleaseOutsideTheSpotDoesNotClickIt) {
  QSignalSpy spot_clicks(&button, &THotSpotImage::HotSpotClick);
  QSignalSpy clicks(&button, &THotSpotImage::Clicked);

  // Released inside the control but off the triangle: only the control's click.
  QTest::mousePress(&button, Qt::LeftButton, {}, inside);
  QTest::mouseMove(&button, inside_box_outside_triangle);
  EXPECT_EQ(Shown(inside), QColor(Qt::red));  // looks released while off the spot
  QTest::mouseRelease(&button, Qt::LeftButton, {}, inside_box_outside_triangle);
  EXPECT_EQ(spot_clicks.count(), 0);
  EXPECT_EQ(clicks.count(), 1);

  // Released outside the control: no click at all.
  QTest::mousePress(&button, Qt::LeftButton, {}, inside);
  // (80,60) lies beyond the 60x40 control.
  QTest::mouseRelease(&button, Qt::LeftButton, {}, QPoint(80, 60));
  EXPECT_EQ(spot_clicks.count(), 0);
  EXPECT_EQ(clicks.count(), 1);
}

TEST_F(HotSpotImageTest, PressOutsideEverySpotThenReleaseOnOneDoesNotClickIt) {
  QSignalSpy spot_clicks(&button, &THotSpotImage::HotSpotClick);
  QTest::mousePress(&button, Qt::LeftButton, {}, inside_box_outside_triangle);
  EXPECT_EQ(button.PressedSpot(), -1);
  QTest::mouseRelease(&button, Qt::LeftButton, {}, inside);
  EXPECT_EQ(spot_clicks.count(), 0);
}

TEST(HotSpotShapeTest, SpotAtFollowsEachShapeAndLaterSpotsWin) {
  THotSpotImage button;
  button.SetPicture(Filled(Qt::red));
  THotSpot ellipse;
  ellipse.shape = THotSpot::Shape::kEllipse;
  ellipse.bounds = QRect(0, 0, 40, 40);
  THotSpot rectangle;
  // The shape is left at its default; the cases treat the bounds as the hit area.
  rectangle.bounds = QRect(30, 15, 20, 10);
  button.AddSpot(ellipse);
  button.AddSpot(rectangle);
  // (1,1) is 26.9 from the ellipse centre (20,20), beyond radius 20; (49,24) is the rectangle's
  // last pixel, since its right() is 49 and its bottom() is 24.
  const struct {
    QPoint point;
    int spot;
  } cases[] = {
      {{20, 20}, 0},   // centre of the ellipse
      {{1, 1}, -1},    // corner of its box, outside the ellipse
      {{35, 20}, 1},   // where both overlap: the later rectangle
      {{45, 12}, -1},  // above the rectangle
      {{49, 24}, 1},
      {{55, 20}, -1},
  };
  for (const auto& c : cases) EXPECT_EQ(button.SpotAt(c.point), c.spot) << c.point.x() << "," << c.point.y();
}

}  // namespace
}  // namespace corvane::app::ui
