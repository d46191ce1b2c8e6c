#pragma once
// TChatWindows: every chat window of the program, at most one per friend
// among the shown and the waiting (pending) ones. It opens a chat on the
// user's request (OpenChat) and routes incoming messages: to the sender's
// window when there is one, otherwise to a new hidden window that is handed
// to show_queued (the main window shows it at once with "MsgAutoShow" on,
// or queues it and cycles the tray icon). Strangers open at most
// kMaxStrangerWindows windows this way: a new one closes the oldest of them
// (a window the user opened stays).
//
// UI thread only. Windows free themselves when closed.

#include <QObject>
#include <QPointer>
#include <cstddef>
#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "contacts/chat_receiver.h"
#include "contacts/ui/chat_form.h"

namespace corvane::contacts::ui {

struct ChatWindowsContext {
  ChatFormContext form;  // given to every window
  // ShowMessageWindowQueued of the main window.
  std::function<void(QWidget* window)> show_queued;
};

class TChatWindows final : public QObject {
  Q_OBJECT

 public:
  static constexpr std::size_t kMaxStrangerWindows = 5;

  explicit TChatWindows(ChatWindowsContext context, QObject* parent = nullptr);
  ~TChatWindows() override;

  // OpenChat: none for an offline friend; otherwise the friend's window
  // (pending or open) shown and raised, or a new one.
  TChatForm* OpenChat(const ChatFriend& chat_friend);
  // Message 1025 after the receive checks: `sender` as the groups hold it.
  void OnIncoming(const IncomingChat& message, const ChatFriend& sender);
  // Message 1109: the friend's labels.
  void UpdateFriend(const ChatFriend& chat_friend);

  TChatForm* FindWindow(const std::string& user_name) const;
  int WindowCount() const;
  // Saves and closes every window (program shutdown).
  void CloseAll();

 private:
  TChatForm* Create(const ChatFriend& chat_friend);
  // Closes the oldest windows strangers opened until one more fits.
  void MakeRoomForStranger();

  ChatWindowsContext context_;
  std::vector<QPointer<TChatForm>> windows_;
  std::deque<QPointer<TChatForm>> stranger_windows_;  // opened by strangers' messages, oldest first
};

}  // namespace corvane::contacts::ui
