#pragma once
// TMediaAttachment: the player inside the running client. When the client
// opens, the player strip fills the main window's player panel; play-list
// rows without a local copy are looked up in the share index; the play
// options come from the user's options; stream errors show a warning owned
// by the main window; the desktop's media controls reach the strip over the
// session bus; network rows are listened to while the transfer component
// downloads them. At shutdown playback stops.
// UI thread only.


#include "net/ui/client_attachment.h"
#include "share/ui/share_attachment.h"
#include "share/ui/transfer_attachment.h"

namespace corvane::media::ui {

class TFormMusicInfo;
class TMprisService;
class TPlayerForm;

class TMediaAttachment final : public net::ui::ClientAttachment {
 public:
  // `shares` (whose index answers the look-ups) and `transfers` (which
  // downloads what is listened to) must outlive this.
  TMediaAttachment(share::ui::TShareAttachment& shares, share::ui::TTransferAttachment& transfers);

  void Opened(net::ui::TCorvaneClient& client, net::ui::AttachPoints points) override;
  void SaveState(net::ui::TCorvaneClient& client) override;

  TPlayerForm& PlayerForm() { return *player_; }
  TMprisService& Mpris() { return *mpris_; }
  // "查看文件属性": the music information window for the focused row.
  TFormMusicInfo* ShowMusicInfo();

 private:
  share::ui::TShareAttachment& shares_;
  share::ui::TTransferAttachment& transfers_;
  net::ui::TCorvaneClient* client_ = nullptr;
  TPlayerForm* player_ = nullptr;  // owned by the main window's player panel, which outlives this
  TMprisService* mpris_ = nullptr;  // owned by the player form
};

}  // namespace corvane::media::ui
