#pragma once
// What follows the end of a clip: the play list offset the options choose, and
// the clock texts of the strip.

#include <cstdint>
#include <string>

namespace corvane::media {

struct PlayOptions {
  bool random_play = false;  // a random row next
  bool play_only = false;    // the same row again ("lock play")
};

constexpr int kStepSame = 0;
constexpr int kStepNext = 1;
constexpr int kStepPrevious = -1;
constexpr int kStepRandom = 2;

// Random wins over lock play; without either the next row.
int AdvanceOffset(const PlayOptions& options);

// "mm:ss" with at least two digits of minutes ("01:15", "00:45", "100:00").
std::string TimeText(std::int64_t seconds);

}  // namespace corvane::media
