/*
 * Keeps the chat windows in a vector of guarded pointers, so a window that frees itself on closing
 * leaves a null entry that lookups skip and Create sweeps out. An incoming message goes to the
 * sender's window through FindWindow, or else to a newly created one. Windows opened for strangers
 * are also tracked in a deque, oldest first, which MakeRoomForStranger trims before each new one.
 */
#include "contacts/ui/chat_windows.h"

#include <algorithm>

namespace corvane::contacts::ui {

TChatWindows::TChatWindows(ChatWindowsContext context, QObject* parent)
    : QObject(parent), context_(std::move(context)) {}

TChatWindows::~TChatWindows() { CloseAll(); }

TChatForm* TChatWindows::FindWindow(const std::string& user_name) const {
  for (const QPointer<TChatForm>& window : windows_)
    if (window && window->Friend().user_name == user_name) return window;
  return nullptr;
}

int TChatWindows::WindowCount() const {
  return static_cast<int>(std::count_if(windows_.begin(), windows_.end(),
                                        [](const QPointer<TChatForm>& window) { return !window.isNull(); }));
}

TChatForm* TChatWindows::Create(const ChatFriend& chat_friend) {
  // Dropping the null entries here stops the vector from growing with every window that was closed
  // and freed.
  std::erase_if(windows_, [](const QPointer<TChatForm>& window) { return window.isNull(); });
  auto* window = new TChatForm(chat_friend, context_.form);
  windows_.emplace_back(window);
  return window;
}

TChatForm* TChatWindows::OpenChat(const ChatFriend& chat_friend) {
  // Status 0 counts as offline: no window is looked up, created or shown.
  if (chat_friend.status == 0) return nullptr;
  TChatForm* window = FindWindow(chat_friend.user_name);
  if (!window) window = Create(chat_friend);
  if (window->isMinimized()) window->showNormal();
  else window->show();
  window->raise();
  window->activateWindow();
  return window;
}

void TChatWindows::OnIncoming(const IncomingChat& message, const ChatFriend& sender) {
  const std::string body = message.font_spec + "\t" + message.text;
  if (TChatForm* window = FindWindow(message.sender)) {
    window->AppendMessage(message.header, body, false);
    return;
  }
  // Room is made only when the sender has no window yet, so a stranger's later messages reuse that
  // window and close no other.
  if (message.from_stranger) MakeRoomForStranger();
  TChatForm* window = Create(sender);
  if (message.from_stranger) stranger_windows_.emplace_back(window);
  window->AppendMessage(message.header, body, false);
  if (context_.show_queued) context_.show_queued(window);
  else window->show();
}

void TChatWindows::MakeRoomForStranger() {
  std::erase_if(stranger_windows_, [](const QPointer<TChatForm>& window) { return window.isNull(); });
  // With kMaxStrangerWindows at 5 and five still alive, the oldest is closed and deleted, leaving
  // four, so the new one brings it back to five.
  while (stranger_windows_.size() >= kMaxStrangerWindows) {
    const QPointer<TChatForm> oldest = stranger_windows_.front();
    stranger_windows_.pop_front();
    oldest->close();
    delete oldest.data();  // a hidden pending one too; it saves first
  }
}

void TChatWindows::UpdateFriend(const ChatFriend& chat_friend) {
  if (TChatForm* window = FindWindow(chat_friend.user_name)) window->UpdateFriend(chat_friend);
}

void TChatWindows::CloseAll() {
  for (const QPointer<TChatForm>& window : windows_)
    if (window) window->close();
  // The first loop runs each window's close handling. This loop then frees what is still alive,
  // and the QPointer check skips any window that already freed itself.
  for (const QPointer<TChatForm>& window : windows_)
    if (window) delete window.data();  // a hidden pending window is freed too; it saves first
  windows_.clear();
  stranger_windows_.clear();
}

}  // namespace corvane::contacts::ui
