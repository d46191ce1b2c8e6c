#pragma once
// The program-wide values of the logged-in session that the dispatcher and its
// handlers read and change: the logged-in flag, the own account, the own
// address-translation type, the duplicate-login flag, the pending system
// message and whether the program is ending. Login sets most of them; the
// handlers change the type, the duplicate-login flag and the system message.
//
// Thread-safe: every value may be read and written from any thread.

#include <atomic>
#include <mutex>
#include <string>
#include <string_view>

namespace corvane::net {

class ClientSession {
 public:
  bool LoggedIn() const { return logged_in_; }
  void SetLoggedIn(bool on) { logged_in_ = on; }

  // The own account number, decimal text; empty before login.
  std::string OwnAccount() const;
  void SetOwnAccount(std::string_view account);

  // Address-translation type 0..4.
  int NatType() const { return nat_type_; }
  void SetNatType(int type) { nat_type_ = type; }

  // Set by a duplicate-login notice: the heartbeat stops and no offline status
  // is sent at shutdown.
  bool DuplicateLogin() const { return duplicate_login_; }
  void SetDuplicateLogin(bool on) { duplicate_login_ = on; }

  // The system message waiting to be shown (a run of fields), from the login
  // reply or a notice. Take hands it over once and leaves it empty.
  void SetPendingSystemMessage(std::string_view message);
  std::string TakePendingSystemMessage();

  // Set when the program is ending: retry loops stop early.
  bool Terminating() const { return terminating_; }
  void SetTerminating(bool on) { terminating_ = on; }

 private:
  std::atomic<bool> logged_in_ = false;
  std::atomic<int> nat_type_ = 0;
  std::atomic<bool> duplicate_login_ = false;
  std::atomic<bool> terminating_ = false;
  mutable std::mutex text_lock_;  // own_account_ and pending_system_message_
  std::string own_account_;
  std::string pending_system_message_;
};

}  // namespace corvane::net
