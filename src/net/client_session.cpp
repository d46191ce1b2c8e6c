/*
 * Guards the two string values with text_lock_, since unlike the flags they are not atomics; each
 * accessor holds the lock only while it copies one string in or out.
 */
#include "net/client_session.h"

#include <utility>

namespace corvane::net {

std::string ClientSession::OwnAccount() const {
  std::lock_guard guard(text_lock_);
  return own_account_;
}

void ClientSession::SetOwnAccount(std::string_view account) {
  std::lock_guard guard(text_lock_);
  own_account_ = std::string(account);
}

void ClientSession::SetPendingSystemMessage(std::string_view message) {
  std::lock_guard guard(text_lock_);
  pending_system_message_ = std::string(message);
}

std::string ClientSession::TakePendingSystemMessage() {
  std::lock_guard guard(text_lock_);
  // Swapping in an empty string means a second Take returns empty text until the next Set.
  return std::exchange(pending_system_message_, std::string());
}

}  // namespace corvane::net
