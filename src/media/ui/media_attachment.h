#pragma once
// TMediaAttachment: the player inside the running client. When the client
// opens, the player strip fills the main window's player panel; play-list
// rows without a local copy are looked up in the share index; the play
// options come from the user's options; stream errors show a warning owned
// by the main window; the desktop's media controls reach the strip over the
// session bus; network rows are listened to while the transfer component
// downloads them. The radio page fills the main window's radio page: its lists
// follow the service thread's downloads (the hot list when the login names a
// newer version), the strip's previous and next walk its stations, and the
// main menu's "设置" starts the live-broadcast program. At shutdown playback
// stops and the radio lists are written.
// UI thread only.


#include <QString>
#include <functional>
#include <memory>

#include "media/music_list.h"

#include "net/ui/client_attachment.h"
#include "share/ui/share_attachment.h"
#include "share/ui/transfer_attachment.h"

namespace corvane::media::ui {

class TFormMusicInfo;
class TMenuNetActions;
class TMusicMenuPage;
class TMprisService;
class TPlayerForm;
class TRadioPage;

// What the music page hands to other parts; the composition fills them.
struct MusicMenuActions {
  // "上传(&Q)": the shown menu goes to the community server.
  std::function<void(TAMusicList& menu)> upload;
  // A menu's forum address in a new browser page, the browser shown.
  std::function<void(const QString& address)> open_forum;
  // The browser's current address (a menu downloaded from a forum page keeps it).
  std::function<QString()> browser_address;

  template <typename Visit>
  void ForEachHook(Visit&& visit) const {
    visit("upload", static_cast<bool>(upload));
    visit("open_forum", static_cast<bool>(open_forum));
    visit("browser_address", static_cast<bool>(browser_address));
  }
};

class TMediaAttachment final : public net::ui::ClientAttachment {
 public:
  // `shares` (whose index answers the look-ups) and `transfers` (which
  // downloads what is listened to) must outlive this.
  TMediaAttachment(share::ui::TShareAttachment& shares, share::ui::TTransferAttachment& transfers);
  ~TMediaAttachment() override;

  void Opened(net::ui::TCorvaneClient& client, net::ui::AttachPoints points) override;
  void LoggedIn(net::ui::TCorvaneClient& client) override;
  void SaveState(net::ui::TCorvaneClient& client) override;

  TPlayerForm& PlayerForm() { return *player_; }
  TMprisService& Mpris() { return *mpris_; }
  TRadioPage& RadioPage() { return *radio_; }
  // The music page, built at the first login (its menus are the account's);
  // null before.
  TMusicMenuPage* MusicPage() { return music_; }
  MusicMenuActions& MenuActions() { return menu_actions_; }
  // The music page to the front of the main window.
  void ShowMusicPage();
  // The music menus' network side (upload, site pages), made with the music
  // page; null before.
  TMenuNetActions* MenuNet() { return menu_net_.get(); }
  // The site's music pages as the browser hands them over (0 a forum menu,
  // 1 a song page, 2 a sung song); nothing before the music page is made.
  void SiteMusic(int kind, const QString& text);
  // A station chosen on a web page, as the browser hands it over: `kind` 1
  // for a stream address, 0 for a query with "url" and "name".
  void OpenWebStation(int kind, const QString& text);
  // "岚川NJ在线直播": starts the live-broadcast program of the program folder,
  // or offers its download when it is missing.
  void StartLiveBroadcast();
  // "查看文件属性": the music information window for the focused row.
  TFormMusicInfo* ShowMusicInfo();

 private:
  share::ui::TShareAttachment& shares_;
  share::ui::TTransferAttachment& transfers_;
  net::ui::TCorvaneClient* client_ = nullptr;
  TPlayerForm* player_ = nullptr;  // owned by the main window's player panel, which outlives this
  TMprisService* mpris_ = nullptr;  // owned by the player form
  TRadioPage* radio_ = nullptr;     // owned by the main window's radio page
  TMusicMenuPage* music_ = nullptr; // owned by the main window's player page
  std::string music_account_;       // whose menus the music page shows
  MusicMenuActions menu_actions_;
  std::unique_ptr<TMenuNetActions> menu_net_;

  void BuildMusicPage(net::ui::TCorvaneClient& client);
  // The share page's commands that copy music to the MP3 player drive.
  void AddPlayerDriveCommands();
};

}  // namespace corvane::media::ui
