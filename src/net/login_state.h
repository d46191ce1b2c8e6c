#pragma once
// The program-wide values of the logged-in user that login sets and the
// service threads read and change: the "me" record, the login reply's values,
// the edition flag, the keep-alive's type-check mark, the heartbeat counter,
// the points and the online counters. (The logged-in flag, own account and
// address-translation type live in ClientSession, which the dispatcher shares.)
//
// Thread-safe: every value may be read and written from any thread; readers
// get copies.

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>

#include "net/login_values.h"
#include "net/own_user.h"

namespace corvane::net {

struct OnlineCounters {
  std::int64_t users = 1;
  std::int64_t files = 1;
};

class LoginState {
 public:
  static constexpr int kHeartbeatCycle = 6;  // counter 0..5

  OwnUser Me() const;
  void SetMe(OwnUser me);
  int Status() const;
  void SetStatus(int status);
  void SetNickname(const std::string& nickname);

  LoginValues Values() const;
  void SetValues(LoginValues values);
  // The own personal domain after a registration on the Options page.
  void SetDomain(const std::string& domain);

  // "MP3VerSign.dll" in the program folder: tag 206 "1" on login and heartbeat.
  bool Edition() const { return edition_; }
  void SetEdition(bool on) { edition_ = on; }

  // The next keep-alive carries tag 194 "1" once.
  void MarkNatCheck() { nat_check_mark_ = true; }
  bool TakeNatCheckMark() { return nat_check_mark_.exchange(false); }
  bool NatCheckMarked() const { return nat_check_mark_; }

  // The counter of the next heartbeat, 0..5; Advance wraps 5 to 0.
  int HeartbeatCounter() const { return heartbeat_counter_; }
  void AdvanceHeartbeatCounter();

  // Points earned since the last heartbeat; taken (and zeroed) by the heartbeat
  // that carries them, so points sent in a lost heartbeat are not sent again.
  void AddPointsToReport(std::int64_t points) { points_to_report_ += points; }
  std::int64_t TakePointsToReport() { return points_to_report_.exchange(0); }
  std::int64_t PointsToReport() const { return points_to_report_; }
  // The points total from the login and heartbeat replies (shown in the strip;
  // the hourly timer adds to it too).
  std::int64_t PointsTotal() const { return points_total_; }
  void SetPointsTotal(std::int64_t points) { points_total_ = points; }
  void AddPointsTotal(std::int64_t points) { points_total_ += points; }

  OnlineCounters Counters() const;
  void SetCounters(OnlineCounters counters);

 private:
  mutable std::mutex lock_;  // me_, values_, counters_
  OwnUser me_;
  LoginValues values_;
  OnlineCounters counters_;
  std::atomic<bool> edition_ = false;
  std::atomic<bool> nat_check_mark_ = false;
  std::atomic<int> heartbeat_counter_ = 0;
  std::atomic<std::int64_t> points_to_report_ = 0;
  std::atomic<std::int64_t> points_total_ = 0;
};

}  // namespace corvane::net
