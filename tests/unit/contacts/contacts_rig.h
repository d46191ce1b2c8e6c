#pragma once
// A logged-in client's contact list without windows: the command data module
// on a free loopback port (its main server at 127.0.0.1:kServerPort, which
// nobody serves), the login state, the groups, the contact list and the
// friend requests, with every event written into a trail. Commands are fed
// straight to DispatchCommand with the sender of our choice.

#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "contacts/all_groups.h"
#include "contacts/contact_list.h"
#include "contacts/friend_requests.h"
#include "net/client_command_dm.h"
#include "net/login_state.h"

namespace corvane::contacts::testing {

inline constexpr const char* kOwnAccount = "10001";
inline constexpr int kServerPort = 46600;

class Trail {
 public:
  void Add(std::string line) {
    std::lock_guard lock(lock_);
    lines_.push_back(std::move(line));
  }
  std::vector<std::string> Lines() const {
    std::lock_guard lock(lock_);
    return lines_;
  }

 private:
  mutable std::mutex lock_;
  std::vector<std::string> lines_;
};

class ContactsRig {
 public:
  ContactsRig() {
    net::ClientCommandConfig config;
    config.local_port = 0;
    config.server_option = "127.0.0.1:" + std::to_string(kServerPort);
    config.workers = 1;
    dm = std::make_unique<net::TClientCommandDM>(config);
    dm->Open();
    dm->SetOwnAccount(kOwnAccount);
    dm->Session().SetLoggedIn(true);
    dm->Session().SetNatType(0);
    net::OwnUser me;
    me.account = kOwnAccount;
    me.password = "secret";
    me.public_ip = "198.51.100.1";
    state.SetMe(me);
    groups.Load("/nonexistent/none.GRP");
    groups.SetLoginCompleted(true);

    ContactEvents events;
    events.status_changed = [this](const std::string& user, int status) {
      trail.Add("status " + user + " " + std::to_string(status));
    };
    events.friend_online = [this](const FriendOnline& user) {
      trail.Add("online " + user.user_name + " " + user.nick_name);
    };
    events.nick_changed = [this](const std::string& user, const std::string& nick) {
      trail.Add("nick " + user + " " + nick);
    };
    contacts = std::make_unique<TContactList>(groups, *dm, state, events);
    contacts->SetStartupComplete(true);

    RequestEvents request_events;
    request_events.approval_asked = [this](std::shared_ptr<TAUser> user, const std::string& text) {
      trail.Add("approve? " + user->UserName + " " + text + (user->ViaServer ? " via server" : ""));
    };
    request_events.added_me = [this](const std::string& user, const std::string& notice) {
      trail.Add("added me " + user + ": " + notice);
    };
    request_events.notice = [this](const std::string& notice) { trail.Add("notice " + notice); };
    requests = std::make_unique<TFriendRequests>(groups, *contacts, *dm, state, request_events);
  }
  ~ContactsRig() { dm->Close(); }

  // A friend in "我的好友" with a public and a local address.
  TAUser& AddFriend(const std::string& account, const std::string& ip, int status) {
    TAUser& user = groups.MyFriends().AddUser(account, "nick" + account);
    user.Ip = ip;
    user.Port = 5000;
    user.LocalIp = "192.168.1.9";
    user.Status = status;
    return user;
  }

  static net::TMySocketHandle Server() { return {"127.0.0.1", kServerPort}; }
  static net::TMySocketHandle Peer(const std::string& ip) { return {ip, 5000}; }

  // Dispatches; the outcome's reply is empty when no answer goes back.
  net::DispatchOutcome Dispatch(const net::Bytes& record,
                                const std::optional<net::TMySocketHandle>& sender) {
    return dm->DispatchCommand("0000000001", record, sender);
  }

  net::LoginState state;
  TAllGroups groups;
  std::unique_ptr<net::TClientCommandDM> dm;
  Trail trail;
  std::unique_ptr<TContactList> contacts;
  std::unique_ptr<TFriendRequests> requests;
};

}  // namespace corvane::contacts::testing
