/*
 * Builds outgoing chat messages and their command 22 record, and formats the header and body texts
 * a chat window shows; MakeChatMessage produces what BuildChatCommand serializes.
 */
#include "contacts/chat_message.h"

#include "contacts/chat_time.h"
#include "net/cipher_keys.h"
#include "net/string_ciphers.h"
#include "net/wire_text.h"

namespace corvane::contacts {

TQQMsg MakeChatMessage(const std::string& sender, const std::string& receiver,
                       std::string_view text, std::chrono::system_clock::time_point now) {
  TQQMsg message;
  message.Sender = sender;
  message.Receiver = receiver;
  // The text becomes wire text before the datagram cipher, so Body already holds wire bytes and
  // BuildChatCommand adds it unchanged under tag 89.
  message.Body = net::DatagramEncode(net::ToWireText(text), net::DatagramKey());
  message.Kind = 0;
  message.Time = ChatTimeText(now);
  return message;
}

net::Bytes BuildChatCommand(const TQQMsg& message, std::string_view font_spec) {
  return net::RecordBuilder(kChatCode)
      .Add(60, message.Sender)
      .Add(85, message.Receiver)
      .Add(86, message.Time)
      .AddNumber(87, message.Kind)
      .Add(88, net::ToWireText(font_spec))
      .Add(89, message.Body)
      .Take();
}

std::string OwnHeader(std::string_view nick, std::string_view time) {
  return std::string(nick) + " :(" + std::string(time) + ")";
}

std::string IncomingHeader(std::string_view display_name, std::string_view time) {
  return std::string(display_name) + " : (" + std::string(time) + ")";
}

std::string ShownBodyText(std::string_view text) {
  // Example: "{\rtf1 x}" is shown as "说:{\rtf1 x}"; any other text passes unchanged.
  if (text.starts_with("{\\rtf")) return "说:" + std::string(text);
  return std::string(text);
}

}  // namespace corvane::contacts
