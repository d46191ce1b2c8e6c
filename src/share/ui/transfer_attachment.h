#pragma once
// TTransferAttachment: the transfer component inside the running client. It
// places one TTCPTransFile on the command data module (peer dialogs and block
// datagrams go to it, its dialogs and data go out on the module's transport),
// answers its events from the share index, the contact list and the server,
// applies the settings at login and from the Options window, charges and
// reports finished downloads, and runs the transfers' shutdown steps. The
// search, transfer and share pages join the main window here.
//
// Threads: the component raises its events on its own threads and the
// transport's workers; every event that touches a window is queued onto this
// object's thread (the UI thread). Work that waits (indexing a finished
// download, searches) runs through QtConcurrent.

#include <QObject>
#include <QPointer>
#include <atomic>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "net/ui/client_attachment.h"
#include "share/a_file.h"
#include "share/periodic_share_work.h"
#include "share/tcp_trans_file.h"

class QTimer;
class QWidget;

namespace corvane::contacts::ui {
class TContactsAttachment;
}

namespace corvane::share::ui {

class TShareAttachment;
class TFriendSharesPage;
class TPeerUpdate;
class TSearchPage;
class TSharesPage;
class TTransfersPage;

// The counters since the program started that the transfer page shows.
struct TransferCounters {
  int finished = 0;
  int failed = 0;
  std::int64_t uploaded_mb = 0;
};

class TTransferAttachment final : public QObject, public net::ui::ClientAttachment {
  Q_OBJECT

 public:
  static constexpr int kActiveLimitSmall = 2;
  static constexpr int kActiveLimitLarge = 4;
  static constexpr std::size_t kMusicForLargeLimit = 100;
  static constexpr std::int64_t kUploadedMbWrap = 172799999;

  // Both must be attached before this and outlive it.
  TTransferAttachment(contacts::ui::TContactsAttachment& contacts, TShareAttachment& shares);
  ~TTransferAttachment() override;

  void Opened(net::ui::TCorvaneClient& client, net::ui::AttachPoints points) override;
  void LoggedIn(net::ui::TCorvaneClient& client) override;
  void FirstShown(net::ui::TCorvaneClient& client) override;
  void SaveState(net::ui::TCorvaneClient& client) override;

  TTCPTransFile& Transfer() { return *transfer_; }
  TShareAttachment& Shares() { return shares_; }
  const TransferCounters& Counters() const { return counters_; }
  int ActiveLimit() const { return active_limit_; }
  TSearchPage* SearchPage() const;
  TTransfersPage* TransfersPage() const;
  TSharesPage* SharesPage() const;
  TFriendSharesPage* FriendSharesPage() const;
  // Files the server named for sharing: indexed / not found.

  // The active-download limit the own music count earns (4 from 100 music
  // files, else 2), applied to the component; the shares page shows it.
  int ApplyActiveLimit();
  // A download of another user's file: added to `folder` (empty: the
  // download folder's "音乐"); when started, the owner is offered as a source
  // and then each other holder, their addresses refreshed from the contact
  // list. False when the component refused it or the name is no bare name.
  bool DownloadFile(const TAFile& file, const std::vector<TAFile>& other_holders,
                    const std::string& folder, bool start);
  // The download folder followed by "/音乐".
  std::filesystem::path DefaultDownloadFolder() const;
  // Listening to another user's file while it downloads: the player starts
  // the listening download (the hook the player's part sets answers how that
  // went), then the owner and the other holders are offered as sources.
  enum class ListenResult { kStarted, kNotListenable, kNotStarted };
  using ListenHook = std::function<ListenResult(const TAFile& file)>;
  void SetListenHook(ListenHook hook) { listen_ = std::move(hook); }
  // A file that cannot be listened to says so in a message over `asking`.
  ListenResult ListenTo(const TAFile& file, const std::vector<TAFile>& other_holders, QWidget* asking);
  // The status line of the main window.
  void ShowStatus(const QString& text);
  // Brings the main window's page with that object name to the front.
  void ShowPage(const char* name);
  // A page command from the server (kinds 0 to 2 search, 20 to 50 pages
  // and share actions).
  void OnPageCommand(int kind, const QString& text);
  // The server named a file of the second shared folder for sharing.
  void OnServerNamedFile(const std::string& file_name, const std::string& subfolder);
  // One pass of the two-minute timer (`draw`: 0 to 4, for the delayed refresh).
  void OnPeriodicTick(int draw);

 signals:
  // A finished download was indexed (the shares page refreshes).
  void SharesChanged();
  // The listening download `file_id` has enough data to play from `file`,
  // or (continu) more arrived after playback caught up with it.
  void PlayOnline(const QString& file_id, const QString& file, bool continu);
  // "增加到播放列表里" on a found or a friend's file: the music menus take
  // it, by name and size, into a menu the user chooses.
  void AddToPlayList(const QString& name, qint64 size);
  // A download other than the update package finished into `path`.
  void DownloadFinished(const QString& path, qint64 size);

 private:
  TTCPTransFile::Events BuildEvents(net::ui::TCorvaneClient& client);
  void OnDownStatu(int status, std::int32_t value);
  void OnDownFinished(const std::string& path, std::int64_t size, int type,
                      const std::string& delivered);
  std::string FileDirFor(const std::string& file_id);
  void BuildPages(net::ui::TCorvaneClient& client);
  void BuildFriendSharesPage(net::ui::TCorvaneClient& client);
  void StopForShutdown();
  void ShutdownComponent();

  contacts::ui::TContactsAttachment& contacts_;
  ListenHook listen_;
  TShareAttachment& shares_;
  net::ui::TCorvaneClient* client_ = nullptr;
  std::unique_ptr<TTCPTransFile> transfer_;
  std::filesystem::path work_folder_;
  TransferCounters counters_;
  int active_limit_ = kActiveLimitSmall;
  bool stopped_ = false;
  QPointer<TSearchPage> search_page_;
  QPointer<TTransfersPage> transfers_page_;
  QPointer<TSharesPage> shares_page_;
  QPointer<TFriendSharesPage> friend_shares_page_;
  QTimer* periodic_timer_ = nullptr;
  PeriodicShareWork periodic_;
  TPeerUpdate* peer_update_ = nullptr;  // child of this
};

}  // namespace corvane::share::ui
