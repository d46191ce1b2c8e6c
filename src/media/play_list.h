#pragma once
// PlayList: the rows the player steps through, the focused row and the
// now-playing mark. Owned by the thread that runs the player (the UI thread in
// the client).

#include <functional>
#include <vector>

#include "media/a_music.h"

namespace corvane::media {

class PlayList {
 public:
  // At most this many rows are tried by one step, however long the list.
  static constexpr int kMaxAttempts = 101;

  void SetItems(std::vector<TAMusic> items);
  void Add(TAMusic item);
  std::vector<TAMusic>& Items() { return items_; }
  const std::vector<TAMusic>& Items() const { return items_; }
  int Count() const { return static_cast<int>(items_.size()); }

  int Focused() const { return focused_; }  // -1 when no row has the focus
  void Focus(int row);                      // ignored outside the list
  int Marked() const { return marked_; }    // the now-playing row, -1 when none
  void ClearMark() { marked_ = -1; }

  // StepPlayList: focuses the row `offset` away (0 the same, 1 next, -1
  // previous, wrapping; 2 a random row) and tries to play it with `play_row`;
  // on failure the next rows in turn, one attempt per row and at most
  // kMaxAttempts. The row that plays gets the mark. False when none played.
  bool Step(int offset, const std::function<bool(int row)>& play_row);

 private:
  int Wrapped(int row) const;

  std::vector<TAMusic> items_;
  int focused_ = -1;
  int marked_ = -1;
};

}  // namespace corvane::media
