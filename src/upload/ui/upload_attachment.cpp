/*
 * Hooks the cover-song panel and the forum login into the client's life cycle. Opened builds the
 * panel with hooks that read the current account and client state. LoggedIn notes whether this
 * account is new on this computer, FirstShown swaps in the login reply's FTP account and starts
 * the single-shot forum timer, and SaveState stops it. Every hook and browser helper reads
 * client_, so Opened must run before any of them.
 */
#include "upload/ui/upload_attachment.h"

#include <QLayout>
#include <QMenu>

#include "app/ui/main_form.h"
#include "contacts/all_groups.h"
#include "net/command_record.h"
#include "net/site_url.h"
#include "net/ui/corvane_client.h"
#include "net/wire_text.h"
#include "upload/forum_login.h"
#include "upload/ui/form_ftp_up_file.h"
#include "upload/upload_account.h"

namespace corvane::upload::ui {

// random_ is seeded once here and feeds the forum login path on each ForumAddress call.
TUploadAttachment::TUploadAttachment() : account_(BuiltInUploadAccount()), random_(std::random_device{}()) {
  forum_timer_.setSingleShot(true);
}

TUploadAttachment::~TUploadAttachment() = default;

void TUploadAttachment::Opened(net::ui::TCorvaneClient& client, net::ui::AttachPoints /*points*/) {
  client_ = &client;
  app::ui::TMainForm& main = client.MainForm();
  FtpPanelHooks hooks;
  // account_ is read at each call, so the panel sees the account that FirstShown sets later.
  hooks.account = [this] { return account_; };
  hooks.own_account = [&client] { return client.State().Me().account; };
  hooks.own_nick = [&client] { return client.State().Me().nickname; };
  hooks.is_blocked_name = [&client](std::string_view name) { return client.Services().IsBlockedName(name); };
  // The main server is looked up at each call, not when the hook is built.
  hooks.send_to_server = [&client](const std::string& record) {
    const net::Endpoint server = client.Dm().Servers().Main();
    client.Dm().SendCommand(server.host, server.port, record, false);
  };
  hooks.ping_site = [this](const std::string& path) {
    if (client_->Hooks().ping_hidden) client_->Hooks().ping_hidden(SiteAddress(path));
  };
  // The account is named too: the page opens while the forum login may
  // still be on its way.
  hooks.open_song_page = [this] {
    EnsureForumLogin();
    OpenInNewPage(SiteAddress("/home/Song.asp?ID=" + client_->State().Me().account));
  };
  // The panel below the pages owns and deletes the panel; panel_ is only a plain pointer to it.
  panel_ = new TFormFtpUpFile(std::move(hooks), client.Dialogs(), &main.PanelBelowPages());
  main.PanelBelowPages().layout()->addWidget(panel_);
  panel_->hide();
  QAction* toggle = main.SettingsMenu()->addAction(QStringLiteral("我的网络音乐硬盘"));
  toggle->setObjectName(QStringLiteral("uploadPanelAction"));
  QObject::connect(toggle, &QAction::triggered, panel_, [this] { ToggleUploadPanel(); });
  // With panel_ as the connection's context, a timeout after the panel is deleted calls nothing.
  QObject::connect(&forum_timer_, &QTimer::timeout, panel_, [this] {
    ForumLogin();
    if (first_use_) OpenInNewPage(SiteAddress("/help.asp"));
  });
}

void TUploadAttachment::LoggedIn(net::ui::TCorvaneClient& client) {
  std::error_code ec;
  // The error_code overload of exists returns false on error, so an unreadable path also counts as
  // first use.
  first_use_ = !std::filesystem::exists(contacts::GroupFilePath(client.UserFolder(), client.Options().login.server), ec);
}

void TUploadAttachment::FirstShown(net::ui::TCorvaneClient& client) {
  const net::LoginValues values = client.State().Values();
  // A reply naming no host falls back to the built-in account.
  account_ = UploadAccountFromLogin(values.upload_host, values.upload_password);
  // LoggedIn must already have set first_use_; otherwise its default false picks the 500 ms delay.
  forum_timer_.start(first_use_ ? kFirstUseForumLoginDelayMs : kForumLoginDelayMs);
}

void TUploadAttachment::SaveState(net::ui::TCorvaneClient& /*client*/) { forum_timer_.stop(); }

QString TUploadAttachment::SiteAddress(const std::string& path) const {
  return QString::fromStdString(net::SiteBaseUrl({}, client_->Dm().Servers().Main().host) + path);
}

void TUploadAttachment::ShowInBrowser(const QString& address) const {
  if (client_->Hooks().show_in_browser) client_->Hooks().show_in_browser(address);
}

void TUploadAttachment::OpenInNewPage(const QString& address) const {
  if (client_->Hooks().open_in_new_page) client_->Hooks().open_in_new_page(address);
}

std::string TUploadAttachment::ForumAddress() {
  const net::OwnUser me = client_->State().Me();
  // An account text that does not parse as a number becomes 0 in the path.
  const std::int64_t account = net::ParseNumber(me.account, 0);
  last_forum_address_ = SiteAddress(ForumLoginPath(account, net::ToWireText(client_->State().Values().domain),
                                                   net::ToWireText(me.nickname), random_))
                            .toStdString();
  return last_forum_address_;
}

void TUploadAttachment::ForumLogin() {
  ShowInBrowser(QString::fromStdString(ForumAddress()));
  // The flag is set as soon as the address goes to the browser; no answer from the forum is
  // awaited.
  forum_logged_in_ = true;
}

void TUploadAttachment::EnsureForumLogin() {
  // Once any login has run, this returns without the notice.
  if (forum_logged_in_) return;
  ForumLogin();
  client_->Dialogs().ShowMessage(&client_->MainForm(), QStringLiteral("您之前还未登录论坛,现自动登录论坛!"),
                                 QStringLiteral("登录论坛"), app::ui::MessageIcon::kInformation);
}

void TUploadAttachment::ToggleUploadPanel() {
  // Before Opened, panel_ is null and the toggle does nothing.
  if (panel_) panel_->ShowUploadPanel(!panel_->isVisible());
}

}  // namespace corvane::upload::ui
