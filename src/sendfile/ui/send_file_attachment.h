#pragma once
// TSendFileAttachment: offering files to friends inside the running client.
// The friend tree's "传送文件(&S)" and the chat window's "发送文件" offer a
// file (OfferFile); a friend's offer opens a receive window (TFormRecvFile),
// one per offer (at most kMaxPendingOffers open at once), whose acceptance
// becomes a download in the transfer component. Every offer sent is recorded
// in the component's offer table, so the file is served to that friend alone,
// and only while the offer stands.
//
// Threads: the offer's send waits for the friend's reply on a worker thread;
// an incoming offer (a transport worker) is only queued onto this object's
// thread (the UI thread), where the windows are made.

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <filesystem>
#include <string>

#include "net/dispatcher_events.h"
#include "net/ui/client_attachment.h"

namespace corvane::contacts::ui {
class TContactsAttachment;
}

namespace corvane::share::ui {
class TTransferAttachment;
}

namespace corvane::sendfile::ui {

class TFormRecvFile;

class TSendFileAttachment final : public QObject, public net::ui::ClientAttachment {
  Q_OBJECT

 public:
  // Both must be attached before this and outlive it.
  TSendFileAttachment(contacts::ui::TContactsAttachment& contacts, share::ui::TTransferAttachment& transfers);
  ~TSendFileAttachment() override;

  void Opened(net::ui::TCorvaneClient& client, net::ui::AttachPoints points) override;

  // Offers a file to the user: nothing for an offline or unknown user, a
  // message for one that cannot be reached straight, else the open-file
  // dialog and the offer.
  void OfferFile(const std::string& user_name);
  // The receive windows still open, oldest first.
  QList<TFormRecvFile*> ReceiveWindows() const;

 signals:
  // An offer went out to the user; replied: the friend's client answered.
  void OfferSent(const QString& user_name, bool replied);

 private:
  void OnFileOffer(const net::FileOffer& offer);

  contacts::ui::TContactsAttachment& contacts_;
  share::ui::TTransferAttachment& transfers_;
  net::ui::TCorvaneClient* client_ = nullptr;
  std::filesystem::path last_folder_;  // where the open-file dialog starts next
  QList<QPointer<TFormRecvFile>> windows_;
};

}  // namespace corvane::sendfile::ui
