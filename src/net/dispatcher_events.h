#pragma once
// What the server link's own command handlers report, and the calls they make
// into other engines. Every callback runs on a transport worker thread, up to
// 50 at a time: the UI layer only queues a call onto the UI thread, engines
// take their own locks. An empty callback is skipped.

#include <cstdint>
#include <functional>
#include <string>

#include "net/command_record.h"

namespace corvane::net {

// A file a friend offers (command 38 without tag 79).
struct FileOffer {
  std::string account;      // 51, the sender
  std::string sender_path;  // 168, the file's full path on the sender's disk
  std::string file_id;      // 142
  std::int64_t size = 0;    // 169, 0 when not a number
  TMySocketHandle sender;   // where it came from; empty when relayed in a heartbeat
};

// A connect request relayed by the server (command 18, kind "TCP").
struct ConnectRequest {
  std::string requester_account;  // 76
  std::string requester_ip;       // 95, as the server saw it
  int requester_port = 0;         // 96
  int requester_type = 0;         // 125, address-translation type
  std::string file_id;            // 142
  std::string holder_path;        // 192, the path on this side the requester asks for
};

// Notifications for the user interface (and the headless front end).
struct DispatcherEvents {
  std::function<void()> duplicate_login;  // the account logged in elsewhere
  std::function<void()> maintenance;      // notice, restart timer
  // A system message is waiting: ClientSession::TakePendingSystemMessage.
  std::function<void()> system_message;
  // Add this file (name, subfolder) to the shares.
  std::function<void(const std::string& file_name, const std::string& subfolder)> share_file;
  // The server banned this account; the marker exists. The UI shows "您已被屏闭,
  // 不能再使用岚川!" and ends the process.
  std::function<void()> banned;
  std::function<void(const FileOffer& offer)> file_offer;
  std::function<void(int nat_type)> nat_type_changed;      // the status strip's label
  std::function<void(const std::string& text)> open_text;  // web address for the browser page
  // A user-interface command from the server (code 30): tag 59 the kind
  // (-1 when not a number), tag 72 its text.
  std::function<void(int kind, const std::string& text)> ui_command;

  // Each member's name and whether it is filled (the composition check).
  template <typename Visit>
  void ForEachHook(Visit&& visit) const {
    visit("duplicate_login", static_cast<bool>(duplicate_login));
    visit("maintenance", static_cast<bool>(maintenance));
    visit("system_message", static_cast<bool>(system_message));
    visit("share_file", static_cast<bool>(share_file));
    visit("banned", static_cast<bool>(banned));
    visit("file_offer", static_cast<bool>(file_offer));
    visit("nat_type_changed", static_cast<bool>(nat_type_changed));
    visit("open_text", static_cast<bool>(open_text));
    visit("ui_command", static_cast<bool>(ui_command));
  }
};

// Calls into the contact list and the transfer component.
struct DispatcherHooks {
  // A friend behind a translator punched a hole: it is reachable at ip:port.
  std::function<void(const std::string& account, const std::string& ip, int port)> mark_reachable;
  // A holder's traversal notice: the peer's address as it reached us.
  std::function<void(const std::string& account, const std::string& ip, int port)>
      note_traversal_address;
  std::function<void(const ConnectRequest& request)> serve_connect_request;
  // A new own address-translation type for the transfer component and the
  // friends' reachability.
  std::function<void(int nat_type)> apply_nat_type;
  // True when the contact list holds the address (public or local; the port
  // where the list can tell it) for account. A peer's
  // hole punch or traversal notice counts only then; a connect request counts
  // then or when it came through the server. Unset: no peer is known.
  std::function<bool(const std::string& account, const TMySocketHandle& from)>
      is_known_peer_address;
  // True while the transfer component waits for a traversal notice from this
  // account (it asked the holder, through the server, to send first) and
  // `from` has the IP the server gave for that holder. Holders found through
  // the server are rarely contacts, so this is the only address that can be
  // checked; its port is the one the holder's translator opens towards us,
  // which nobody knows beforehand. Unset: none is awaited.
  std::function<bool(const std::string& account, const TMySocketHandle& from)>
      expects_traversal_notice;

  // Each member's name and whether it is filled (the composition check).
  template <typename Visit>
  void ForEachHook(Visit&& visit) const {
    visit("mark_reachable", static_cast<bool>(mark_reachable));
    visit("note_traversal_address", static_cast<bool>(note_traversal_address));
    visit("serve_connect_request", static_cast<bool>(serve_connect_request));
    visit("apply_nat_type", static_cast<bool>(apply_nat_type));
    visit("is_known_peer_address", static_cast<bool>(is_known_peer_address));
    visit("expects_traversal_notice", static_cast<bool>(expects_traversal_notice));
  }
};

}  // namespace corvane::net
