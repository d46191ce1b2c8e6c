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

#include "net/ui/client_attachment.h"
#include "share/ui/share_attachment.h"
#include "share/ui/transfer_attachment.h"

namespace corvane::media::ui {

class TFormMusicInfo;
class TMprisService;
class TPlayerForm;
class TRadioPage;

class TMediaAttachment final : public net::ui::ClientAttachment {
 public:
  // `shares` (whose index answers the look-ups) and `transfers` (which
  // downloads what is listened to) must outlive this.
  TMediaAttachment(share::ui::TShareAttachment& shares, share::ui::TTransferAttachment& transfers);

  void Opened(net::ui::TCorvaneClient& client, net::ui::AttachPoints points) override;
  void LoggedIn(net::ui::TCorvaneClient& client) override;
  void SaveState(net::ui::TCorvaneClient& client) override;

  TPlayerForm& PlayerForm() { return *player_; }
  TMprisService& Mpris() { return *mpris_; }
  TRadioPage& RadioPage() { return *radio_; }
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
};

}  // namespace corvane::media::ui
