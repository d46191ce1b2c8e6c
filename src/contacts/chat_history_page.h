#pragma once
// TChatHistoryPage: a chat window's side of the history pages. The window
// keeps a hidden copy of the conversation (the buffer) that stands for the
// friend's last page: it is prepared when the window is first shown and
// saved every kSaveIntervalMs and at close. A page that has grown past
// kHistoryPageLimit is never written again: the next save starts a new page.
//
// Main thread only (the window's).

#include <optional>
#include <string>

#include "contacts/history_store.h"

namespace corvane::contacts {

class TChatHistoryPage {
 public:
  static constexpr int kSaveIntervalMs = 180000;

  explicit TChatHistoryPage(THistoryStore store) : store_(std::move(store)) {}

  // The buffer's starting rich text: empty after writing an empty page 0
  // (no page yet) or an empty new page (the last one is past the limit);
  // otherwise the last page's content (empty when it does not load).
  std::string Prepare() const;
  // Writes a non-empty buffer over the last page (page 0 when none exists).
  // When that page is then past the limit, an empty page is written after
  // it and true tells the caller to clear its buffer. An empty buffer
  // writes nothing.
  bool Save(const std::string& buffer) const;

  const THistoryStore& Store() const { return store_; }

 private:
  THistoryStore store_;
};

}  // namespace corvane::contacts
