#pragma once
// What the friend tree and the contact windows reach in other parts: the chat
// window, the chat history viewer, the file offer and the share browser. Any
// hook may be empty (that part is not attached yet): the action then does
// nothing. The chat part fills open_chat, open_history and status_changed;
// the transfer parts fill send_file and browse_shares.
// Every hook is called on the UI thread.

#include <functional>
#include <string>

namespace corvane::contacts::ui {

struct FriendTreeHooks {
  // "发送信息(&D)", a double click or Enter on an online friend, a click on a
  // friend-online pop-up: bring up the chat window with that user, creating
  // it when none exists.
  std::function<void(const std::string& user_name)> open_chat;
  // "查看聊天记录(&V)" (empty user name: no friend preselected) and
  // "查看此好友的聊天记录" (the selected friend preselected).
  std::function<void(const std::string& user_name)> open_history;
  // "传送文件(&S)" on a friend: offer a file to that friend.
  std::function<void(const std::string& user_name)> send_file;
  // The selection moved to a user: online users' shared folders load, an
  // offline user's (or none, with an empty name) clear the share list.
  std::function<void(const std::string& user_name, bool online)> browse_shares;
  // A user's status changed (the chat window's status label).
  std::function<void(const std::string& user_name, int status)> status_changed;
};

}  // namespace corvane::contacts::ui
