/*
 * Turns each dispatcher event and hook call into one text entry appended to a shared Trail, so a
 * test can check the ordered list or block until an entry shows up. RecordingEvents and
 * RecordingHooks fill callback slots with lambdas that hold the Trail by reference, so the Trail
 * must outlive the returned structs. Trail guards its list with one mutex and wakes waiters on
 * every Add, so handlers may report from any thread while the test waits.
 */
#pragma once
// Records what a client's command handlers report (events and hooks) as short
// texts in order, for tests that check what a command caused.

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

#include "net/dispatcher_events.h"

namespace corvane::testing {

class Trail {
 public:
  void Add(std::string entry) {
    {
      std::lock_guard guard(lock_);
      entries_.push_back(std::move(entry));
    }
    // Notified after the lock is released so a woken waiter need not block on it; no wake-up is
    // lost because the push already happened under the lock.
    changed_.notify_all();
  }
  // Returns a copy taken under the lock, so a test can inspect it while handlers keep adding.
  std::vector<std::string> Entries() const {
    std::lock_guard guard(lock_);
    return entries_;
  }
  // Waits until entry has been added `times` times; false after timeout.
  bool WaitFor(const std::string& entry, std::size_t times = 1,
               std::chrono::milliseconds timeout = std::chrono::seconds(5)) {
    std::unique_lock guard(lock_);
    // The predicate runs before the first wait and on each wake, counting whole-entry matches:
    // with times 2 and entries {"banned", "nat_type 1", "banned"} it returns true at once.
    return changed_.wait_for(guard, timeout, [&] {
      return static_cast<std::size_t>(std::count(entries_.begin(), entries_.end(), entry)) >= times;
    });
  }

 private:
  // Mutable so the const Entries can still lock it.
  mutable std::mutex lock_;
  std::condition_variable changed_;
  std::vector<std::string> entries_;
};

// Every event as one entry: "duplicate_login", "share_file NAME|SUBFOLDER",
// "file_offer ACCOUNT|PATH|ID|SIZE|SENDER_IP", "nat_type N", "open_text TEXT",
// "ui_command KIND|TEXT" ...
inline net::DispatcherEvents RecordingEvents(Trail& trail) {
  net::DispatcherEvents events;
  events.duplicate_login = [&trail] { trail.Add("duplicate_login"); };
  events.maintenance = [&trail] { trail.Add("maintenance"); };
  events.system_message = [&trail] { trail.Add("system_message"); };
  events.share_file = [&trail](const std::string& name, const std::string& subfolder) {
    trail.Add("share_file " + name + "|" + subfolder);
  };
  events.banned = [&trail] { trail.Add("banned"); };
  events.file_offer = [&trail](const net::FileOffer& offer) {
    trail.Add("file_offer " + offer.account + "|" + offer.sender_path + "|" + offer.file_id + "|" +
              std::to_string(offer.size) + "|" + offer.sender.peer_ip);
  };
  events.nat_type_changed = [&trail](int type) { trail.Add("nat_type " + std::to_string(type)); };
  events.open_text = [&trail](const std::string& text) { trail.Add("open_text " + text); };
  events.ui_command = [&trail](int kind, const std::string& text) {
    trail.Add("ui_command " + std::to_string(kind) + "|" + text);
  };
  return events;
}

// Every hook call as one entry; is_known_peer_address accepts the accounts
// listed (from any IP).
inline net::DispatcherHooks RecordingHooks(Trail& trail, std::vector<std::string> known_peers) {
  net::DispatcherHooks hooks;
  hooks.mark_reachable = [&trail](const std::string& account, const std::string& ip, int port) {
    trail.Add("mark_reachable " + account + "@" + ip + ":" + std::to_string(port));
  };
  hooks.note_traversal_address = [&trail](const std::string& account, const std::string& ip,
                                          int port) {
    trail.Add("note_traversal " + account + "@" + ip + ":" + std::to_string(port));
  };
  hooks.serve_connect_request = [&trail](const net::ConnectRequest& r) {
    trail.Add("serve_connect " + r.requester_account + "|" + r.requester_ip + ":" +
              std::to_string(r.requester_port) + "|" + std::to_string(r.requester_type) + "|" +
              r.file_id + "|" + r.holder_path);
  };
  hooks.apply_nat_type = [&trail](int type) {
    trail.Add("apply_nat_type " + std::to_string(type));
  };
  // The list is moved into the lambda, which owns it; the socket handle is ignored, and unlike the
  // other hooks this one adds no entry to the trail.
  hooks.is_known_peer_address = [known = std::move(known_peers)](const std::string& account,
                                                                 const net::TMySocketHandle&) {
    return std::find(known.begin(), known.end(), account) != known.end();
  };
  return hooks;
}

}  // namespace corvane::testing
