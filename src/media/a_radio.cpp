/*
 * Compares station addresses without regard to ASCII case, and formats today's local date for a
 * station's added time.
 */
#include "media/a_radio.h"

#include <ctime>

#include "app/text_list.h"

namespace corvane::media {

bool SameRadioAddress(std::string_view a, std::string_view b) { return app::AsciiLower(a) == app::AsciiLower(b); }

std::string TodayText() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  // The ten date characters and the closing zero fit.
  char text[16];
  std::strftime(text, sizeof text, "%Y-%m-%d", &local);
  return text;
}

}  // namespace corvane::media
