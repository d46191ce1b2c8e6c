/*
 * Turns the play options into a play list step and formats seconds as clock text.
 */
#include "media/play_options.h"

#include <cstdio>

namespace corvane::media {

int AdvanceOffset(const PlayOptions& options) {
  if (options.random_play) return kStepRandom;
  if (options.play_only) return kStepSame;
  return kStepNext;
}

std::string TimeText(std::int64_t seconds) {
  // Negative input shows as "00:00". 75 gives "01:15" and 6000 gives "100:00".
  if (seconds < 0) seconds = 0;
  char text[32];
  std::snprintf(text, sizeof text, "%02lld:%02lld", static_cast<long long>(seconds / 60),
                static_cast<long long>(seconds % 60));
  return text;
}

}  // namespace corvane::media
