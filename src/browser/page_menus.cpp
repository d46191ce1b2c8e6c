/*
 * Maps the encoding and text-size menu choices to charsets and zoom factors. Indices out of range
 * are clamped to the ends of the tables.
 */
#include "browser/page_menus.h"

#include <algorithm>
#include <cmath>

#include "app/text_list.h"

namespace corvane::browser {
namespace {

constexpr const char* kCharsets[kEncodingCount] = {"gb2312", "big5", "utf-8"};
constexpr double kZooms[kTextSizeCount] = {0.7, 0.85, 1.0, 1.25, 1.5};

}  // namespace

int EncodingOfCharset(std::string_view charset) {
  const std::string lower = app::AsciiLower(charset);
  if (lower == "big5") return 1;
  if (lower == "utf-8") return 2;
  // Any other charset, including an empty one, marks item 0.
  return 0;
}

const char* CharsetOfEncoding(int encoding) {
  return kCharsets[std::clamp(encoding, 0, kEncodingCount - 1)];
}

double ZoomOfTextSize(int size) { return kZooms[std::clamp(size, 0, kTextSizeCount - 1)]; }

int TextSizeOfZoom(double zoom) {
  int nearest = 0;
  for (int size = 1; size < kTextSizeCount; ++size)
    if (std::abs(kZooms[size] - zoom) < std::abs(kZooms[nearest] - zoom)) nearest = size;
  return nearest;
}

std::string LinksText(const std::vector<std::string>& links) {
  std::string text;
  for (const std::string& link : links) text += link + "\n";
  return text;
}

}  // namespace corvane::browser
