/*
 * Wires chat into the client through three calls in order. Opened builds the sender and the
 * receiver over the contact list's groups and the client's Dm, and chains its handlers into the
 * friend-tree hooks and the main form's close point. LoggedIn creates the chat-window manager.
 * SaveState closes all chat windows. Receiver callbacks arrive on transport worker threads and are
 * posted with queued invocations to this object's thread, where OnIncoming and tree refreshes run.
 * Sends run through QtConcurrent, and their outcome comes back through a watcher on the UI thread.
 */
#include "contacts/ui/chat_attachment.h"

#include <QFutureWatcher>
#include <QLocale>
#include <QtConcurrent/QtConcurrentRun>

#include "app/event_sound.h"
#include "app/ui/main_form.h"
#include "contacts/history_store.h"
#include "contacts/quick_replies.h"
#include "contacts/site_message.h"
#include "contacts/ui/chat_file_dialogs.h"
#include "contacts/ui/contacts_attachment.h"
#include "contacts/ui/form_chat_his.h"
#include "contacts/ui/form_quick_msg.h"
#include "contacts/ui/friend_page.h"
#include "net/command_record.h"
#include "net/ui/corvane_client.h"
#include "platform/paths.h"

namespace corvane::contacts::ui {

TChatAttachment::TChatAttachment(TContactsAttachment& contacts) : contacts_(contacts) {}

// The windows are destroyed before the receiver, while the sender and receiver it uses still
// exist.
TChatAttachment::~TChatAttachment() {
  windows_.reset();
  receiver_.reset();
}

void TChatAttachment::Opened(net::ui::TCorvaneClient& client, net::ui::AttachPoints points) {
  // Kept for LoggedIn, FormContext and OpenHistory. FormContext dereferences it without a check,
  // so Opened must come before LoggedIn.
  client_ = &client;
  sender_ = std::make_unique<TChatSender>(contacts_.Groups(), contacts_.Contacts(), client.Dm());
  ChatReceiverOptions options;
  // Read on transport workers: a bool the options window may flip at any time.
  options.refuse_strangers = [&client] { return client.Options().user.refuse_strangers; };
  options.date_rules = DateRulesFromFormat(QLocale::system().dateFormat(QLocale::ShortFormat).toStdString(),
                                           ':');
  ChatReceiverEvents events;
  events.incoming = [this](const IncomingChat& message) {
    // The message is copied into the queued lambda, because the reference is only valid during
    // this call on the worker thread.
    QMetaObject::invokeMethod(this, [this, message] { OnIncoming(message); }, Qt::QueuedConnection);
  };
  // A stranger's new record shows in its group at once.
  events.group_changed = [this](const std::string& group) {
    // The tree is touched only on the UI thread; the group name is copied for the queued call.
    QMetaObject::invokeMethod(
        this,
        [this, group] {
          if (TFriendPage* page = contacts_.Page()) page->Tree().RefreshGroup(group);
        },
        Qt::QueuedConnection);
  };
  receiver_ = std::make_unique<TChatReceiver>(contacts_.Groups(), contacts_.Contacts(), client.Dm(), options,
                                              events);

  FriendTreeHooks& hooks = contacts_.Hooks();
  hooks.open_chat = [this](const std::string& user_name) { OpenChat(user_name); };
  hooks.open_history = [this](const std::string& user_name) { OpenHistory(user_name); };
  // Whatever handler was installed before still runs first, then any open chat window gets the
  // friend's new nick name and status.
  auto earlier_status = hooks.status_changed;
  hooks.status_changed = [this, earlier_status](const std::string& user_name, int status) {
    if (earlier_status) earlier_status(user_name, status);
    if (windows_) windows_->UpdateFriend(FriendOf(user_name));
  };
  // Chained in the same way, so the main form's earlier close action is kept.
  auto earlier_close = points.main.close_chat_windows;
  points.main.close_chat_windows = [this, earlier_close] {
    if (earlier_close) earlier_close();
    if (windows_) windows_->CloseAll();
  };
}

void TChatAttachment::LoggedIn(net::ui::TCorvaneClient& /*client*/) {
  // Windows are made only once; later logins keep the existing manager and its windows.
  if (windows_) return;
  ChatWindowsContext context;
  context.form = FormContext();
  context.show_queued = [this](QWidget* window) { client_->MainForm().ShowMessageWindowQueued(window); };
  windows_ = std::make_unique<TChatWindows>(context);
}

void TChatAttachment::SaveState(net::ui::TCorvaneClient& /*client*/) {
  if (windows_) windows_->CloseAll();
}

ChatFormContext TChatAttachment::FormContext() {
  // Several callbacks below capture the client by reference and read its options when called, so
  // changed options are seen at once.
  net::ui::TCorvaneClient& client = *client_;
  ChatFormContext context;
  context.own_account = client.Options().login.account;
  context.own_nick = client.State().Me().nickname;
  context.history_folder = HistoryFolder(client.UserFolder());
  context.quick_reply_file = platform::ProgramFolder() / kQuickReplyFile;
  context.options = [&client] { return client.Options().user; };
  // Copies the four font fields into the user options and saves them.
  context.set_font = [&client](const MsgFont& font) {
    client.Options().user.msg_font_name = font.name;
    client.Options().user.msg_font_size = font.size;
    client.Options().user.msg_font_color = font.color;
    client.Options().user.msg_font_style = font.style;
    client.Options().SaveUserOptions();
  };
  TChatSender* sender = sender_.get();
  context.send = [this, sender](const TQQMsg& message, const std::string& font_spec,
                                std::function<void(SendOutcome)> done) {
    // The watcher is a child of this object, and its finished handler calls done on the UI thread
    // with the worker's result.
    auto* watcher = new QFutureWatcher<SendOutcome>(this);
    connect(watcher, &QFutureWatcher<SendOutcome>::finished, this, [watcher, done] {
      done(watcher->result());
      watcher->deleteLater();
    });
    // The worker uses the raw sender pointer taken from sender_.
    watcher->setFuture(QtConcurrent::run([sender, message, font_spec] { return sender->Send(message, font_spec); }));
  };
  context.play_message_sound = [&client] {
    app::PlayEventSound(client.Sounds(), app::kMessage, client.Options().user.play_sound,
                        client.MainForm().StartupComplete());
  };
  context.open_history = [this](const std::string& user_name) { OpenHistory(user_name); };
  context.view_info = [this](const std::string& user_name) { contacts_.OpenProfile(user_name); };
  context.send_file = [this](const std::string& user_name) {
    if (contacts_.Hooks().send_file) contacts_.Hooks().send_file(user_name);
  };
  context.edit_quick_replies = [] { TFormQuickMsg::Open(platform::ProgramFolder() / kQuickReplyFile); };
  context.record_geometry = [&client](const QRect& placed) { client.MainForm().RecordChatGeometry(placed); };
  context.open_link = [&client](const std::string& address) {
    if (client.Hooks().open_text) client.Hooks().open_text(QString::fromStdString(address));
  };
  context.dialogs = &client.Dialogs();
  context.files = &QtChatFileDialogs();
  return context;
}

ChatFriend TChatAttachment::FriendOf(const std::string& user_name) const {
  // Group data is read under the groups' lock. An unknown user gets its user name, an empty nick
  // name and status 0.
  std::lock_guard guard(contacts_.Groups().Lock());
  const TAUser* user = contacts_.Groups().FindUser(user_name);
  if (!user) return ChatFriend{user_name, {}, 0};
  return ChatFriend{user->UserName, user->NickName, user->Status};
}

TChatForm* TChatAttachment::OpenChat(const std::string& user_name) {
  if (!windows_) return nullptr;
  return windows_->OpenChat(FriendOf(user_name));
}

void TChatAttachment::SendSiteMessage(int kind, const std::string& query) {
  // Does nothing before Opened, or when the query yields no request.
  if (!sender_ || !client_) return;
  const std::optional<SiteMessageRequest> request = ReadSiteMessageQuery(kind, query);
  if (!request) return;
  // An account that does not parse as a number is sent as 0.
  const std::int64_t own_account = net::ParseNumber(client_->Options().login.account, 0);
  const std::string own_nick = client_->State().Me().nickname;
  TChatSender* sender = sender_.get();
  // The client waits for the pool's jobs before its attachments go.
  (void)QtConcurrent::run([sender, request = *request, own_account, own_nick] {
    sender->SendSiteMessage(request.text, own_account, own_nick, request.field85, request.target,
                            std::chrono::system_clock::now());
  });
}

void TChatAttachment::OpenHistory(const std::string& user_name) {
  if (!client_) return;
  HistoryViewerContext context;
  context.own_account = client_->Options().login.account;
  context.history_folder = HistoryFolder(client_->UserFolder());
  context.groups = &contacts_.Groups();
  context.dialogs = &client_->Dialogs();
  context.files = &QtChatFileDialogs();
  // An empty user name opens the viewer with no user chosen.
  TFormChatHis::Open(context, user_name.empty() ? std::nullopt : std::optional<std::string>(user_name));
}

void TChatAttachment::OnIncoming(const IncomingChat& message) {
  // Messages that arrive before LoggedIn has made the windows are dropped.
  if (!windows_) return;
  windows_->OnIncoming(message, FriendOf(message.sender));
}

}  // namespace corvane::contacts::ui
