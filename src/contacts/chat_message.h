#pragma once
// TQQMsg: one chat message as it is sent (command 22), and the texts a chat
// window shows around a message. Texts in memory are UTF-8; BuildChatCommand
// turns them into wire text. Pure functions; safe from any thread.
//
// Command 22, tags in this order: 60 sender, 85 receiver, 86 sending time
// "yyyy-mm-dd hh:nn:ss", 87 "0", 88 the sender's font (msg_font.h), 89 the
// text under the datagram cipher.

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

#include "net/command_record.h"

namespace corvane::contacts {

inline constexpr std::int32_t kChatCode = 22;
// The most characters the input takes.
inline constexpr int kMaxInputChars = 2000;

struct TQQMsg {
  std::string Sender;    // own user name
  std::string Receiver;  // the friend's user name
  std::string Body;      // the text under the datagram cipher (wire bytes)
  int Kind = 0;
  std::string Time;  // local time, "yyyy-mm-dd hh:nn:ss"
};

// A message of `text` from sender to receiver at `now`.
TQQMsg MakeChatMessage(const std::string& sender, const std::string& receiver,
                       std::string_view text, std::chrono::system_clock::time_point now);
// The command 22 record of a message with the sender's font settings.
net::Bytes BuildChatCommand(const TQQMsg& message, std::string_view font_spec);

// "nick :(time)": the own header has no blank before the parenthesis.
std::string OwnHeader(std::string_view nick, std::string_view time);
// "name : (time)".
std::string IncomingHeader(std::string_view display_name, std::string_view time);
// A body that begins with "{\rtf" gets "说:" in front, so that it is never
// taken as rich text.
std::string ShownBodyText(std::string_view text);

}  // namespace corvane::contacts
