#include "app/interface_font.h"

#include <mutex>

namespace corvane::app {
namespace {

constexpr const char* kDefaultFontName = "Noto Sans CJK SC";
constexpr int kDefaultFontSize = 9;

std::mutex font_mutex;
FontChoice stored_font{kDefaultFontName, kDefaultFontSize};

}  // namespace

int WindowsVersionClass() { return 0; }

void DetectInterfaceFont() {
  // Only the older version classes (2 and 3) read a font file; this desktop is
  // always class 0, so the default stands.
  std::lock_guard lock(font_mutex);
  stored_font = FontChoice{kDefaultFontName, kDefaultFontSize};
}

FontChoice InterfaceFont() {
  std::lock_guard lock(font_mutex);
  return stored_font;
}

}  // namespace corvane::app
