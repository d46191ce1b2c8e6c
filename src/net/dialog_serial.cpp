/*
 * Builds serials from the atomic prefix and a counter advanced under its own lock; the bytes are
 * put together after the lock is released.
 */
#include "net/dialog_serial.h"

namespace corvane::net {

bool DialogSerial::IsOurs(std::string_view alsh) const {
  return alsh.size() >= 4 && BytesToInt4(alsh) == prefix_.load();
}

DialogSerialNumber DialogSerial::Next() {
  std::int32_t counter = 0;
  {
    std::lock_guard lock(counter_lock_);
    counter = next_counter_;
    // 9998 is followed by 0, so counters stay within the reply table's 9999 slots.
    next_counter_ = counter == kLastCounter ? 0 : counter + 1;
  }
  return {IntToBytes4(prefix_.load()) + IntToBytes4(counter), counter};
}

}  // namespace corvane::net
