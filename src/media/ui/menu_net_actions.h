#pragma once
// TMenuNetActions: the music menus' network side. "上传(&Q)" sends the shown
// menu to the community server (code 42) after its checks and questions; a
// menu handed over by a forum page joins a group through "下载音乐菜单"; a
// song chosen on a site page is listened to from "我试听的音乐"; a network
// file found by a search joins a menu chosen in "选择节目列表". What it needs
// of the page and the client comes through MenuNetHooks. UI thread only.

#include <QString>
#include <QWidget>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>

#include "app/ui/user_dialogs.h"
#include "media/menu_tree.h"

namespace corvane::media::ui {

struct MenuNetHooks {
  std::function<std::string()> own_account;
  std::function<std::int64_t()> points;  // the login reply's points
  std::function<void(const std::string& record)> send_to_server;
  // The browser's current address (a downloaded menu's forum address).
  std::function<QString()> browser_address;
  // The tree changed: rebuilt, `menu` selected and shown as the play list,
  // the music page in front.
  std::function<void(TAMusicList& menu)> show_menu;
  // AddToListenedMenu for a song chosen on a site page.
  std::function<void(const std::string& name, std::int64_t size)> listen;
};

class TMenuNetActions {
 public:
  // `tree` gives the page's tree once it is read (asked only when needed,
  // so making this never waits for it); `dialogs` must outlive this; dialogs
  // open over `window`.
  TMenuNetActions(std::function<MenuTree&()> tree, app::ui::UserDialogs& dialogs, std::filesystem::path machine_folder,
                  MenuNetHooks hooks, QWidget* window);

  // "上传(&Q)" on the shown menu.
  void Upload(TAMusicList& menu);
  // The site's music pages as the browser hands them over (the text after
  // the page's address, percent-encoded): 0 a forum menu, 1 a song page,
  // 2 a sung song.
  void SiteMusic(int kind, const QString& text);
  // "增加到播放列表里": a network file into a menu the user chooses; false
  // when cancelled.
  bool AddToChosenMenu(const std::string& name, std::int64_t size);

 private:
  void DownloadForumMenu(const std::string& cleaned);
  void ListenToSiteSong(const std::string& name, std::int64_t size);

  std::function<MenuTree&()> tree_;
  app::ui::UserDialogs& dialogs_;
  std::filesystem::path machine_folder_;
  MenuNetHooks hooks_;
  QWidget* window_;
};

}  // namespace corvane::media::ui
