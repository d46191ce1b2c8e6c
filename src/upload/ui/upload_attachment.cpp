#include "upload/ui/upload_attachment.h"

#include <QLayout>
#include <QMenu>

#include "app/ui/main_form.h"
#include "contacts/all_groups.h"
#include "net/command_record.h"
#include "net/site_url.h"
#include "net/ui/corvane_client.h"
#include "net/wire_text.h"
#include "platform/shell_open.h"
#include "upload/forum_login.h"
#include "upload/hidden_fetch.h"
#include "upload/ui/form_ftp_up_file.h"
#include "upload/upload_account.h"

namespace corvane::upload::ui {

TUploadAttachment::TUploadAttachment() : account_(BuiltInUploadAccount()), random_(std::random_device{}()) {
  forum_timer_.setSingleShot(true);
}

TUploadAttachment::~TUploadAttachment() { fetches_.JoinAll(); }

void TUploadAttachment::Opened(net::ui::TCorvaneClient& client, net::ui::AttachPoints /*points*/) {
  client_ = &client;
  app::ui::TMainForm& main = client.MainForm();
  FtpPanelHooks hooks;
  hooks.account = [this] { return account_; };
  hooks.own_account = [&client] { return client.State().Me().account; };
  hooks.own_nick = [&client] { return client.State().Me().nickname; };
  hooks.is_blocked_name = [&client](std::string_view name) { return client.Services().IsBlockedName(name); };
  hooks.send_to_server = [&client](const std::string& record) {
    const net::Endpoint server = client.Dm().Servers().Main();
    client.Dm().SendCommand(server.host, server.port, record, false);
  };
  hooks.ping_site = [this](const std::string& path) { FetchHidden(SiteAddress(path), false); };
  hooks.open_song_page = [this] {
    EnsureForumLogin();
    platform::ShellOpen(SiteAddress("/home/Song.asp?ID=" + client_->State().Me().account));
  };
  panel_ = new TFormFtpUpFile(std::move(hooks), client.Dialogs(), &main.PanelBelowPages());
  main.PanelBelowPages().layout()->addWidget(panel_);
  panel_->hide();
  QAction* toggle = main.SettingsMenu()->addAction(QStringLiteral("我的网络音乐硬盘"));
  toggle->setObjectName(QStringLiteral("uploadPanelAction"));
  QObject::connect(toggle, &QAction::triggered, panel_, [this] { ToggleUploadPanel(); });
  QObject::connect(&forum_timer_, &QTimer::timeout, panel_, [this] {
    // At start the login goes in the background: no browser window at every start.
    FetchHidden(ForumAddress(), true);
    forum_logged_in_ = true;
    if (first_use_) platform::ShellOpen(SiteAddress("/help.asp"));
  });
}

void TUploadAttachment::LoggedIn(net::ui::TCorvaneClient& client) {
  std::error_code ec;
  first_use_ = !std::filesystem::exists(contacts::GroupFilePath(client.UserFolder(), client.Options().login.server), ec);
}

void TUploadAttachment::FirstShown(net::ui::TCorvaneClient& client) {
  const net::LoginValues values = client.State().Values();
  account_ = UploadAccountFromLogin(values.upload_host, values.upload_password);
  forum_timer_.start(first_use_ ? kFirstUseForumLoginDelayMs : kForumLoginDelayMs);
}

void TUploadAttachment::SaveState(net::ui::TCorvaneClient& /*client*/) {
  forum_timer_.stop();
  fetches_.RequestStop();
  fetches_.JoinAll();
}

std::string TUploadAttachment::SiteAddress(const std::string& path) const {
  return net::SiteBaseUrl({}, client_->Dm().Servers().Main().host) + path;
}

std::string TUploadAttachment::ForumAddress() {
  const net::OwnUser me = client_->State().Me();
  const std::int64_t account = net::ParseNumber(me.account, 0);
  last_forum_address_ = SiteAddress(ForumLoginPath(account, net::ToWireText(client_->State().Values().domain),
                                                   net::ToWireText(me.nickname), random_));
  return last_forum_address_;
}

void TUploadAttachment::ForumLogin() {
  platform::ShellOpen(ForumAddress());
  forum_logged_in_ = true;
}

void TUploadAttachment::EnsureForumLogin() {
  if (forum_logged_in_) return;
  ForumLogin();
  client_->Dialogs().ShowMessage(&client_->MainForm(), QStringLiteral("您之前还未登录论坛,现自动登录论坛!"),
                                 QStringLiteral("登录论坛"), app::ui::MessageIcon::kInformation);
}

void TUploadAttachment::FetchHidden(const std::string& address, bool startup_login) {
  fetches_.Start([this, address, startup_login](std::stop_token) {
    const int status = HiddenFetch(address);
    if (startup_login) startup_forum_status_ = status;
  });
}

void TUploadAttachment::ToggleUploadPanel() {
  if (panel_) panel_->ShowUploadPanel(!panel_->isVisible());
}

}  // namespace corvane::upload::ui
