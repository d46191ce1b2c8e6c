#pragma once
// TFriendSharesPage: the chosen friend's shares on the page "好友共享", beside
// the friend tree. Choosing an online friend loads the friend's folder tree
// once (a worker asks the friend, directly or through the server); choosing a
// folder loads its listing once (again on a double click or "刷新此目录的文件").
// The files download to the default folder (double click), to a folder asked
// for, or all of a folder into a new folder ("下载此目录下的所有文件"); of one
// use only the first four start, the rest wait in the transfer list. A music
// file can be listened to while it downloads from the friend.
// UI thread only; the requests run on workers and come back queued.

#include <QWidget>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "share/a_file.h"
#include "share/friend_browse.h"

class QLabel;
class QTreeWidget;
class QTreeWidgetItem;

namespace corvane::net::ui {
class TCorvaneClient;
}

namespace corvane::contacts::ui {
class TContactsAttachment;
}

namespace corvane::share::ui {

class TTransferAttachment;

class TFriendSharesPage final : public QWidget {
  Q_OBJECT

 public:
  static constexpr int kStartedPerUse = 4;

  TFriendSharesPage(TTransferAttachment& transfers, contacts::ui::TContactsAttachment& contacts,
                    net::ui::TCorvaneClient& client, QWidget* parent = nullptr);

  // The friend tree's selection: an online friend's list becomes current
  // (loaded the first time), anyone else clears the page.
  void Browse(const std::string& user_name, bool online);
  // "重新刷新好友的共享目录": the folder tree again.
  void ReloadTree();
  // A folder node chosen; `reload` asks again even when it was loaded.
  void OpenFolder(QTreeWidgetItem* node, bool reload);
  // Double click (default folder) or "下载(需手动选择路径)(&L)" (asks once).
  void DownloadSelected(bool ask_folder);
  // "下载此目录下的所有文件".
  void DownloadFolder();
  // "在线试听此音乐": the focused file plays while it downloads from the friend.
  void ListenFocused();

  const std::string& CurrentFriend() const { return current_; }
  QTreeWidget* Folders() const { return folders_; }
  QTreeWidget* Files() const { return files_; }
  QLabel* PathLabel() const { return path_label_; }
  QLabel* CountLabel() const { return count_label_; }
  // The folder node of a path; nullptr when the tree shows none.
  QTreeWidgetItem* FolderNode(const std::string& path) const;

 signals:
  // 1125: the current friend's folder tree was rebuilt.
  void TreeShown();
  // 1127: a listing arrived.
  void ListingArrived(const QString& folder);

 private:
  struct Listing {
    std::vector<TAFile> files;
    int total = 0;  // the count the friend gave, 0 for a subfolder
  };
  struct FriendList {
    std::vector<FriendFolder> folders;
    bool tree_loaded = false;
    std::map<std::string, Listing> listings;  // by folder path
  };

  // Asks the friend on a worker; `done` gets the reply's field 133 (wire
  // text decoded) and 132, on the UI thread; nothing when the friend is gone.
  void AskFriend(const std::string& user_name, const std::string& record,
                 std::function<void(bool ok, const std::string& text, int count)> done);
  void LoadTree(const std::string& user_name);
  void LoadListing(const std::string& user_name, const std::string& folder, std::function<void()> then);
  void ShowTree();
  void ShowFiles();
  std::string SelectedFolder() const;
  std::string NickName(const std::string& user_name) const;
  bool FriendIsDirect(const std::string& user_name) const;
  // Adds the files as downloads into `folder` (empty: the default one); the
  // first four start. Stops at the first refused file with its message.
  void AddDownloads(const std::vector<TAFile>& files, const std::string& folder);
  // The shown listing's file of a row; nullptr when there is none.
  const TAFile* FileOfRow(QTreeWidgetItem* row) const;
  // False (with its message) when the own shares hold the file already.
  bool NotSharedYet(const TAFile& file);
  void Status(const QString& text);

  TTransferAttachment& transfers_;
  contacts::ui::TContactsAttachment& contacts_;
  net::ui::TCorvaneClient& client_;
  std::map<std::string, FriendList> lists_;  // by account
  std::string current_;
  QLabel* path_label_;
  QLabel* count_label_;
  QTreeWidget* folders_;
  QTreeWidget* files_;
};

}  // namespace corvane::share::ui
