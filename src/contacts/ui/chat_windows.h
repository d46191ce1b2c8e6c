#pragma once
// TChatWindows: every chat window of the program, at most one per friend
// among the shown and the waiting (pending) ones. It opens a chat on the
// user's request (OpenChat) and routes incoming messages: to the sender's
// window when there is one, otherwise to a new hidden window that is handed
// to show_queued (the main window shows it at once with "MsgAutoShow" on,
// or queues it and cycles the tray icon).
//
// UI thread only. Windows free themselves when closed.

#include <QObject>
#include <QPointer>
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

  ChatWindowsContext context_;
  std::vector<QPointer<TChatForm>> windows_;
};

}  // namespace corvane::contacts::ui
