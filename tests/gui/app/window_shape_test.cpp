/*
 * Tests PictureRegion, which keeps every pixel whose colour differs from the top-left pixel and
 * joins them column by column into a region. It also tests the two helpers that set a window mask,
 * one from such a picture and one that rounds the corners at a given radius.
 */
#include "app/ui/window_shape.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QWidget>

namespace corvane::app::ui {
namespace {

// A white 6x4 picture with a few black and grey pixels; white (the top-left
// colour) is the transparent one.
QImage SmallPicture() {
  // RGB32 has no alpha, so only colour decides. Filling with white makes white the top-left
  // colour, and so the colour that is cut.
  QImage picture(6, 4, QImage::Format_RGB32);
  picture.fill(Qt::white);
  for (QPoint p : {QPoint(1, 0), QPoint(1, 1), QPoint(1, 3), QPoint(4, 2), QPoint(5, 2)}) picture.setPixel(p, qRgb(0, 0, 0));
  picture.setPixel(3, 3, qRgb(128, 128, 128));
  return picture;
}

TEST(PictureRegionTest, IsTheUnionOfTheColumnRunsOfOtherColours) {
  QRegion expected;
  // Pixels (1,0) and (1,1) lie next to each other in one column, so they form one 1x2 rectangle.
  // (1,3) is kept apart by the white pixel at (1,2).
  expected += QRect(1, 0, 1, 2);  // column 1, rows 0-1
  expected += QRect(1, 3, 1, 1);  // column 1, row 3
  expected += QRect(3, 3, 1, 1);  // grey counts as well
  expected += QRect(4, 2, 1, 1);
  expected += QRect(5, 2, 1, 1);
  EXPECT_EQ(PictureRegion(SmallPicture()), expected);
}

TEST(PictureRegionTest, TopLeftColourDecidesWhatIsCut) {
  QImage picture = SmallPicture();
  // Once (0,0) is black, the choice flips: black pixels such as (1,1) are cut, white ones such as
  // (0,1) are kept, and grey (3,3) is kept in both cases.
  picture.setPixel(0, 0, qRgb(0, 0, 0));  // now black is transparent, white is kept
  const QRegion region = PictureRegion(picture);
  EXPECT_FALSE(region.contains(QPoint(0, 0)));
  EXPECT_FALSE(region.contains(QPoint(1, 1)));
  EXPECT_TRUE(region.contains(QPoint(0, 1)));
  EXPECT_TRUE(region.contains(QPoint(3, 3)));
}

TEST(PictureRegionTest, EmptyAndUniformPicturesGiveAnEmptyRegion) {
  // A null image and an image of one colour, where every pixel equals the top-left one, both leave
  // nothing to keep.
  EXPECT_TRUE(PictureRegion(QImage()).isEmpty());
  QImage uniform(5, 5, QImage::Format_ARGB32);
  uniform.fill(Qt::transparent);
  EXPECT_TRUE(PictureRegion(uniform).isEmpty());
}

TEST(ShapeWindowFromPictureTest, SetsTheWindowMask) {
  QWidget window;
  window.resize(6, 4);
  // The mask must equal PictureRegion of the same picture, so the shape comes only from that
  // function.
  ShapeWindowFromPicture(&window, SmallPicture());
  EXPECT_EQ(window.mask(), PictureRegion(SmallPicture()));
}

TEST(RoundWindowTest, CutsOnlyTheCorners) {
  QWidget window;
  window.resize(100, 60);
  // Points at the middle of each edge stay in the mask, and (7,7) near a corner stays too, while
  // (1,1) is cut. So the corners are cut along a curve rather than as squares.
  RoundWindow(&window, 15);
  const QRegion mask = window.mask();
  for (QPoint inside : {QPoint(50, 30), QPoint(50, 0), QPoint(0, 30), QPoint(99, 30), QPoint(50, 59), QPoint(7, 7)}) {
    EXPECT_TRUE(mask.contains(inside)) << inside.x() << "," << inside.y();
  }
  for (QPoint corner : {QPoint(0, 0), QPoint(99, 0), QPoint(0, 59), QPoint(99, 59), QPoint(1, 1)}) {
    EXPECT_FALSE(mask.contains(corner)) << corner.x() << "," << corner.y();
  }
}

}  // namespace
}  // namespace corvane::app::ui
