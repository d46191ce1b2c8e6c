/*
 * Keeps a chat window's buffer tied to the friend's last history page, opening an empty page when
 * none exists or when the last one has grown past kHistoryPageLimit.
 */
#include "contacts/chat_history_page.h"

#include "contacts/history_page.h"

namespace corvane::contacts {

std::string TChatHistoryPage::Prepare() const {
  const int count = store_.PageCount();
  if (count == 0) {
    store_.Write(0, {});
    return {};
  }
  if (store_.PageSize(count - 1) > kHistoryPageLimit) {
    store_.Write(count, {});
    return {};
  }
  return store_.Read(count - 1).value_or(std::string());
}

bool TChatHistoryPage::Save(const std::string& buffer) const {
  if (buffer.empty()) return false;
  const int count = store_.PageCount();
  const int last = count == 0 ? 0 : count - 1;
  if (!store_.Write(last, buffer)) return false;
  // A page at or under the limit stays open for later saves, so the caller keeps its buffer.
  if (store_.PageSize(last) <= kHistoryPageLimit) return false;
  store_.Write(last + 1, {});
  return true;
}

}  // namespace corvane::contacts
