/*
 * One mutex guards the me record, the login values and the counters, so whole-record readers never
 * see a half-written record. The single-field setters change only their field, under the same
 * lock.
 */
#include "net/login_state.h"

namespace corvane::net {

OwnUser LoginState::Me() const {
  std::lock_guard guard(lock_);
  return me_;
}

void LoginState::SetMe(OwnUser me) {
  std::lock_guard guard(lock_);
  me_ = std::move(me);
}

int LoginState::Status() const {
  std::lock_guard guard(lock_);
  return me_.status;
}

void LoginState::SetStatus(int status) {
  std::lock_guard guard(lock_);
  me_.status = status;
}

void LoginState::SetNickname(const std::string& nickname) {
  std::lock_guard guard(lock_);
  me_.nickname = nickname;
}

LoginValues LoginState::Values() const {
  std::lock_guard guard(lock_);
  return values_;
}

void LoginState::SetValues(LoginValues values) {
  std::lock_guard guard(lock_);
  values_ = std::move(values);
}

void LoginState::SetDomain(const std::string& domain) {
  std::lock_guard guard(lock_);
  values_.domain = domain;
}

// The compare-exchange loop retries whenever another thread advanced the counter in between, so
// each concurrent call moves it exactly one step. With a cycle of 6, 4 becomes 5 and 5 becomes 0.
void LoginState::AdvanceHeartbeatCounter() {
  int current = heartbeat_counter_.load();
  while (!heartbeat_counter_.compare_exchange_weak(current, (current + 1) % kHeartbeatCycle)) {
  }
}

OnlineCounters LoginState::Counters() const {
  std::lock_guard guard(lock_);
  return counters_;
}

void LoginState::SetCounters(OnlineCounters counters) {
  std::lock_guard guard(lock_);
  counters_ = counters;
}

}  // namespace corvane::net
