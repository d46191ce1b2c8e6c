/*
 * Steps a focus through the play list and tries to play from there, moving on row by row until one
 * plays. It keeps the focus and the now-playing mark apart.
 */
#include "media/play_list.h"

#include <algorithm>
#include <random>

#include "media/play_options.h"

namespace corvane::media {

void PlayList::SetItems(std::vector<TAMusic> items) {
  items_ = std::move(items);
  // New items invalidate both indexes, so the focus and mark are both dropped.
  focused_ = -1;
  marked_ = -1;
}

void PlayList::Add(TAMusic item) { items_.push_back(std::move(item)); }

void PlayList::Focus(int row) {
  if (row >= 0 && row < Count()) focused_ = row;
}

int PlayList::Wrapped(int row) const {
  // Wraps only one row past either end. With three rows, -1 gives 2 and 3 gives 0.
  if (row < 0) return Count() - 1;
  if (row >= Count()) return 0;
  return row;
}

bool PlayList::Step(int offset, const std::function<bool(int row)>& play_row) {
  if (items_.empty()) return false;
  // A missing or out-of-range focus starts from row 0.
  if (focused_ < 0 || focused_ >= Count()) focused_ = 0;
  marked_ = -1;
  if (offset == kStepRandom) {
    std::mt19937 random{std::random_device{}()};
    // A new engine seeds each call, so each random step is independent.
    focused_ = std::uniform_int_distribution<int>(0, Count() - 1)(random);
  } else {
    focused_ = Wrapped(focused_ + offset);
  }
  const int attempts = std::min(Count(), kMaxAttempts);
  for (int attempt = 0; attempt < attempts; ++attempt) {
    if (play_row(focused_)) {
      marked_ = focused_;
      return true;
    }
    // Retries move forward and wrap. With five rows and the focus on 3, failures try 4, then 0,
    // then 1.
    focused_ = (focused_ + 1) % Count();
  }
  return false;
}

}  // namespace corvane::media
