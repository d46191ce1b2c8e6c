/*
 * Checks that, with version class zero, DetectInterfaceFont picks the installed CJK font named
 * below at size 9.
 */
#include "app/interface_font.h"

#include <gtest/gtest.h>

namespace corvane::app {
namespace {

TEST(InterfaceFontTest, ClassZeroUsesTheInstalledCjkFontSizeNine) {
  EXPECT_EQ(WindowsVersionClass(), 0);
  DetectInterfaceFont();
  const FontChoice font = InterfaceFont();
  EXPECT_EQ(font.name, "Noto Sans CJK SC");
  EXPECT_EQ(font.size, 9);
}

}  // namespace
}  // namespace corvane::app
