/*
 * Wires file offering into the running client. Opened must run first: it sets client_, which both
 * paths dereference, and chains onto the contacts send hook and the transport's file-offer event,
 * calling any handler already there before its own. OfferFile copies the target user, checks it,
 * lets the user pick a file and sends the offer on a worker thread, reporting through OfferSent
 * back on this object's thread. OnFileOffer runs queued on this object's thread, drops offers that
 * fail the checks or exceed the open-window cap, and opens an unparented TFormRecvFile whose
 * download action feeds the transfer component; windows_ holds weak pointers to those windows.
 */
#include "sendfile/ui/send_file_attachment.h"

#include <QDir>
#include <QFutureWatcher>
#include <QtConcurrent/QtConcurrentRun>
#include <memory>

#include "app/ui/main_form.h"
#include "contacts/ui/contacts_attachment.h"
#include "net/command_record.h"
#include "net/ui/corvane_client.h"
#include "sendfile/file_offer.h"
#include "sendfile/ui/form_recv_file.h"
#include "share/ui/transfer_attachment.h"

namespace corvane::sendfile::ui {
namespace {

QString Q(const char* text) { return QString::fromUtf8(text); }

}  // namespace

TSendFileAttachment::TSendFileAttachment(contacts::ui::TContactsAttachment& contacts,
                                         share::ui::TTransferAttachment& transfers)
    : contacts_(contacts), transfers_(transfers) {}

TSendFileAttachment::~TSendFileAttachment() {
  // Open windows call back into this object.
  for (const QPointer<TFormRecvFile>& window : windows_) delete window.data();
}

void TSendFileAttachment::Opened(net::ui::TCorvaneClient& client, net::ui::AttachPoints points) {
  client_ = &client;
  auto earlier_send = contacts_.Hooks().send_file;
  // The earlier hook runs first, so another attachment's reaction to the menu item is kept.
  contacts_.Hooks().send_file = [this, earlier_send](const std::string& user_name) {
    if (earlier_send) earlier_send(user_name);
    OfferFile(user_name);
  };
  auto earlier_offer = points.events.file_offer;
  points.events.file_offer = [this, earlier_offer](const net::FileOffer& offer) {
    if (earlier_offer) earlier_offer(offer);
    // The event arrives on a transport worker; the queued call moves OnFileOffer onto this
    // object's thread, and the offer is captured by value so the copy outlives the worker's
    // reference.
    QMetaObject::invokeMethod(this, [this, offer] { OnFileOffer(offer); }, Qt::QueuedConnection);
  };
}

void TSendFileAttachment::OfferFile(const std::string& user_name) {
  // The user is copied out under the group lock so the checks and the modal dialogs below run
  // without holding it; a name in no group does nothing.
  contacts::TAUser user;
  {
    contacts::TAllGroups& groups = contacts_.Groups();
    std::lock_guard guard(groups.Lock());
    const contacts::TAUser* found = groups.FindUser(user_name);
    if (!found) return;
    user = *found;
  }
  app::ui::UserDialogs& dialogs = client_->Dialogs();
  QWidget* main = &client_->MainForm();
  switch (CheckOfferTarget(user)) {
    case OfferTarget::kOffline:
      return;
    case OfferTarget::kNotDirect:
      dialogs.ShowMessage(main, Q("双方不能直连,不能发送文件!"), Q("发送错误"), app::ui::MessageIcon::kInformation);
      return;
    case OfferTarget::kReachable:
      break;
  }
  // Starts in the home folder until a file has been chosen once, then in that file's folder.
  const QString start = last_folder_.empty() ? QDir::homePath() : QString::fromStdString(last_folder_.string());
  const QString chosen = dialogs.OpenFile(main, QString(), start);
  // An empty result is a cancelled dialog.
  if (chosen.isEmpty()) return;
  const std::filesystem::path path = chosen.toStdString();
  // Remembered before the read, so even a rejected file moves the next start folder.
  last_folder_ = path.parent_path();
  const OfferFileRead read = ReadOfferedFile(path);
  switch (read.problem) {
    case OfferFileProblem::kTooLarge:
      dialogs.ShowMessage(main, Q("文件太大,不能发送2GB或更大的文件!"), Q("发送错误"),
                          app::ui::MessageIcon::kInformation);
      return;
    case OfferFileProblem::kUnreadable:
      dialogs.ShowMessage(main, Q("不能读取这个文件,没有发送!"), Q("发送错误"), app::ui::MessageIcon::kInformation);
      return;
    case OfferFileProblem::kNone:
      break;
  }
  // Taken here on the UI thread: dm and offers are captured by reference and must outlive the
  // worker, while own, user and the file are copied.
  net::TClientCommandDM& dm = client_->Dm();
  share::OfferedPaths& offers = transfers_.Transfer().Offered();
  const std::string own = client_->State().Me().account;
  auto* watcher = new QFutureWatcher<bool>(this);
  // finished is delivered on this object's thread; the watcher is parented to this and freed
  // later, after its result is read.
  connect(watcher, &QFutureWatcher<bool>::finished, this, [this, watcher, user_name] {
    watcher->deleteLater();
    emit OfferSent(QString::fromStdString(user_name), watcher->result());
  });
  watcher->setFuture(QtConcurrent::run([&dm, &offers, own, user, file = read.file] {
    return SendFileOffer(dm, offers, own, user, file);
  }));
}

void TSendFileAttachment::OnFileOffer(const net::FileOffer& incoming) {
  const std::optional<ReceivedOffer> offer = ReadReceivedOffer(incoming);
  contacts::TAllGroups& groups = contacts_.Groups();
  if (!offer || !OfferFromFriend(incoming, groups, client_->Dm().Servers())) return;
  // Only visible windows count toward the cap, so a hidden window no longer blocks a new offer.
  if (static_cast<std::size_t>(ReceiveWindows().size()) >= kMaxPendingOffers) return;
  TFormRecvFile::Offer shown;
  shown.user_name = offer->account;
  shown.sender_path = offer->sender_path;
  shown.file_id = offer->file_id;
  shown.size = offer->size;
  {
    // The sender is looked up again under the lock; one no longer in any group drops the offer
    // silently.
    std::lock_guard guard(groups.Lock());
    const contacts::TAUser* sender = groups.FindUser(offer->account);
    if (!sender) return;
    shown.nick_name = sender->NickName;
    shown.same_lan = sender->SameLan;
    shown.ip = sender->Ip;
    shown.port = sender->Port;
    shown.nat_type = sender->NatType;
  }
  TFormRecvFile::Actions actions;
  // Captures the groups by reference and looks up when the window asks, not now.
  actions.sender_in_group = [&groups](const std::string& user_name) {
    std::lock_guard guard(groups.Lock());
    return groups.FindUser(user_name) != nullptr;
  };
  actions.download = [this](const TFormRecvFile::Offer& accepted, const std::string& path) {
    share::TTCPTransFile& transfer = transfers_.Transfer();
    const std::int64_t sender = net::ParseNumber(accepted.user_name, 0);
    // A download that cannot be added gets no source.
    if (!transfer.AddDownload(accepted.file_id, path, "", share::DownType::kNormal, true, sender,
                              accepted.sender_path, accepted.size))
      return;
    // The sender is registered as the only source, with the address copied when the offer arrived.
    transfer.OfferSource(accepted.file_id, sender, accepted.sender_path, accepted.same_lan, accepted.port,
                         accepted.ip, accepted.nat_type);
  };
  actions.save_folder = client_->Options().DownloadFolder();
  // Without an owner the window is not a child of this object, hence the tracking in windows_.
  auto* window = new TFormRecvFile(std::move(shown), std::move(actions), client_->Dialogs());
  // Freed windows are pruned here, so the list does not grow with every offer.
  windows_.removeIf([](const QPointer<TFormRecvFile>& held) { return held.isNull(); });
  windows_.append(window);
  window->show();
}

QList<TFormRecvFile*> TSendFileAttachment::ReceiveWindows() const {
  // Append order in windows_ gives oldest first.
  QList<TFormRecvFile*> open;
  for (const QPointer<TFormRecvFile>& window : windows_)
    if (window && window->isVisible()) open.append(window.data());
  return open;
}

}  // namespace corvane::sendfile::ui
