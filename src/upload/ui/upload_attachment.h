#pragma once
// TUploadAttachment: the cover-song panel and the forum login inside the
// running client. The panel docks under the main window's pages, toggled by
// the main menu's "设置" → "我的网络音乐硬盘"; its FTP account comes from the
// login reply once the main window has shown (the built-in one before).
// Every start logs in to the forum once, 500 ms after the main window came
// up (2000 ms on the account's first use on this computer, which also opens
// the site's help page). Site pages open in the built-in browser, so the
// forum's cookie stays with the pages that need it.
// UI thread only.

#include <QString>
#include <QTimer>
#include <memory>
#include <random>
#include <string>

#include "net/ui/client_attachment.h"
#include "upload/file_ftp.h"

namespace corvane::upload::ui {

class TFormFtpUpFile;

class TUploadAttachment final : public net::ui::ClientAttachment {
 public:
  static constexpr int kForumLoginDelayMs = 500;
  static constexpr int kFirstUseForumLoginDelayMs = 2000;

  TUploadAttachment();
  ~TUploadAttachment() override;

  void Opened(net::ui::TCorvaneClient& client, net::ui::AttachPoints points) override;
  void LoggedIn(net::ui::TCorvaneClient& client) override;
  void FirstShown(net::ui::TCorvaneClient& client) override;
  void SaveState(net::ui::TCorvaneClient& client) override;

  TFormFtpUpFile& Panel() { return *panel_; }
  QTimer& ForumTimer() { return forum_timer_; }
  // Opens the forum login address in the browser and marks the forum logged in.
  void ForumLogin();
  // ForumLogin with its notice, when the forum is not logged in yet.
  void EnsureForumLogin();
  // Shows the cover-song panel, or hides it when shown ("我的网络音乐硬盘",
  // the site's upload page).
  void ToggleUploadPanel();
  bool ForumLoggedIn() const { return forum_logged_in_; }
  // The forum login address last used (the site's base address + path).
  const std::string& LastForumAddress() const { return last_forum_address_; }

 private:
  std::string ForumAddress();
  QString SiteAddress(const std::string& path) const;
  // The main window's browser hooks.
  void ShowInBrowser(const QString& address) const;
  void OpenInNewPage(const QString& address) const;

  net::ui::TCorvaneClient* client_ = nullptr;
  TFormFtpUpFile* panel_ = nullptr;  // owned by the main window's panel under the pages
  FtpAccount account_;
  QTimer forum_timer_;
  bool first_use_ = false;
  bool forum_logged_in_ = false;
  std::string last_forum_address_;
  std::mt19937 random_;
};

}  // namespace corvane::upload::ui
