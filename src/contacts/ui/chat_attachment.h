#pragma once
// TChatAttachment: chat inside the running client. It receives chat
// messages (TChatReceiver) and routes them to the chat windows, sends them
// (TChatSender) in the background, opens chat windows, the history viewer
// and the quick-reply editor from the friend tree and the chat windows, and
// closes (and so saves) every chat window at shutdown.
//
// Attached after the contact list, whose groups and engines it uses.
// Threads: the receiver reports on transport workers; each message is only
// queued onto this object's thread (the UI thread). Sends run through
// QtConcurrent and finish on the UI thread.

#include <QObject>
#include <QPointer>
#include <memory>
#include <string>

#include "contacts/chat_receiver.h"
#include "contacts/chat_sender.h"
#include "contacts/ui/chat_windows.h"
#include "net/ui/client_attachment.h"

namespace corvane::contacts::ui {

class TContactsAttachment;

class TChatAttachment final : public QObject, public net::ui::ClientAttachment {
  Q_OBJECT

 public:
  // `contacts` must be attached before this and outlive it.
  explicit TChatAttachment(TContactsAttachment& contacts);
  ~TChatAttachment() override;

  void Opened(net::ui::TCorvaneClient& client, net::ui::AttachPoints points) override;
  void LoggedIn(net::ui::TCorvaneClient& client) override;
  void SaveState(net::ui::TCorvaneClient& client) override;

  // OpenChat: none for an offline or unknown user.
  TChatForm* OpenChat(const std::string& user_name);
  void OpenHistory(const std::string& user_name);
  // A site page's message (kind 1 a song dedication, 3 a message to the
  // live-broadcast host) read from its query and sent in the background; a
  // query that asks for none sends nothing.
  void SendSiteMessage(int kind, const std::string& query);
  TChatWindows* Windows() const { return windows_.get(); }

 private:
  void OnIncoming(const IncomingChat& message);
  ChatFriend FriendOf(const std::string& user_name) const;
  ChatFormContext FormContext();

  TContactsAttachment& contacts_;
  net::ui::TCorvaneClient* client_ = nullptr;
  std::unique_ptr<TChatSender> sender_;
  std::unique_ptr<TChatReceiver> receiver_;
  std::unique_ptr<TChatWindows> windows_;
};

}  // namespace corvane::contacts::ui
