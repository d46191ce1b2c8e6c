// The pop-ups' slide-in start: one whole size away along each flag's direction.
#include "app/ui/slide_in.h"

#include <gtest/gtest.h>

namespace corvane::app::ui {
namespace {

TEST(SlideIn, OffsetsFollowTheFlags) {
  const QSize size(215, 109);
  const std::pair<int, QPoint> cases[] = {
      {0, {0, 0}},       {1, {-215, 0}},     {2, {215, 0}},   {3, {0, 0}},  // opposite flags cancel
      {4, {0, -109}},    {8, {0, 109}},      {5, {-215, -109}}, {10, {215, 109}}, {14, {215, 0}},
  };
  for (const auto& [flags, offset] : cases) EXPECT_EQ(SlideStartOffset(flags, size), offset) << flags;
  for (int i = 0; i < 50; ++i) {
    const int flags = RandomSlideFlags();
    EXPECT_GE(flags, 0);
    EXPECT_LE(flags, 14);
  }
}

}  // namespace
}  // namespace corvane::app::ui
