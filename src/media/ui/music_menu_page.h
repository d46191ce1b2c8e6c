#pragma once
// TMusicMenuPage: the music page "播放菜单". The side tree `tvwPMenuAdm`
// shows the groups of music menus, the list `DtMenuListShow` the items of
// the selected menu, which is the player's play list; the panel beside the
// list (under it on a narrow page) shows the menu's details. Every command
// works on the menu model and writes at once; what needs the transfers, the
// share index, the browser or the server goes through MusicPageHooks. The
// menu files are read on a worker when the page is made; everything else
// runs on the UI thread.

#include <QWidget>
#include <filesystem>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/ui/user_dialogs.h"
#include "media/menu_tree.h"
#include "media/player.h"

class QAction;
class QComboBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPlainTextEdit;
class QPushButton;
class QResizeEvent;
class QSplitter;
class QTimer;
class QTreeView;
class QTreeWidget;
class QTreeWidgetItem;

namespace corvane::media::ui {

class TMusicRowsModel;

struct MusicPageHooks {
  // The play options ("随机播放", "锁定播放") as the options hold them, and
  // storing changed ones.
  std::function<PlayOptions()> play_options;
  std::function<void(const PlayOptions& options)> set_play_options;
  // The download folder dialog titled with a file's name; nothing when cancelled.
  std::function<std::optional<QString>(const QString& name)> ask_download_folder;
  // Adds a network item as a normal download to `destination` (folder and
  // name); with `search` its source search starts too.
  std::function<bool(const TAMusic& item, const std::string& destination, bool search)> download;
  // The share index's path for a FileID.
  std::function<std::optional<std::string>(const std::string& key)> find_shared;
  // The music page, the transfer page ("transfersPage") or the share page ("sharesPage") to the front.
  std::function<void(const char* page)> show_page;
  // Opens an address in a new browser page and shows the browser.
  std::function<void(const QString& address)> open_forum;
  // The multi-selection file dialog under a Qt name filter; empty when cancelled.
  std::function<QStringList(const QString& title, const QString& start, const QString& filter)> choose_files;
  // "查看文件属性".
  std::function<void()> show_music_info;
  // "上传(&Q)": uploads the shown menu to the community server.
  std::function<void(TAMusicList& menu)> upload;
};

class TMusicMenuPage final : public QWidget {
  Q_OBJECT

 public:
  static constexpr int kSaveOrderDelayMs = 500;

  // The tree is read from `tree`'s folder on a worker, then shown with
  // "我下载的音乐" as the play list; `player` plays the shown menu.
  TMusicMenuPage(std::unique_ptr<MenuTree> tree, Player& player, app::ui::UserDialogs& dialogs, MusicPageHooks hooks,
                 QWidget* parent = nullptr);
  ~TMusicMenuPage() override;

  // True once the tree is read and shown (TreeBuilt was emitted). Every
  // accessor and command below first waits for that, so callers never see
  // a half-read tree.
  bool Built() const { return !loading_.valid(); }
  MenuTree& Tree() {
    EnsureBuilt();
    return *tree_;
  }
  QTreeWidget& MenuView() {
    EnsureBuilt();
    return *menus_view_;
  }
  QTreeView& ListView() {
    EnsureBuilt();
    return *list_view_;
  }
  TMusicRowsModel& Rows() {
    EnsureBuilt();
    return *rows_;
  }
  QMenu& TreePopup() { return *tree_popup_; }
  QMenu& ListPopup() { return *list_popup_; }
  // A command of either popup by its caption, null when none.
  QAction* Command(const QString& caption) const;
  QWidget& Details() {
    EnsureBuilt();
    return *details_;
  }

  // The menu the list shows (the play list).
  TAMusicList& Shown() {
    EnsureBuilt();
    return *shown_;
  }
  // Selects a menu in the tree and shows it; false when the tree lacks it.
  bool SelectMenu(const TAMusicList& menu);
  // Rebuilds the tree after the model changed behind the page.
  void RebuildTree();
  // The shown menu's items copied into the play list again, and the view refreshed.
  void RefreshList();
  // Focuses and selects the row with `key`.
  void FocusKey(const std::string& key);

  // Operations for other pages.
  // AddLocalFile: a playable file into the shown menu (size: the file's
  // when not given); false when not added.
  bool AddLocalFile(const std::string& path, std::int64_t size = -1);
  // AddToListenedMenu: an item chosen to be listened to, kept in "我试听的音乐".
  void AddToListenedMenu(const std::string& name, std::int64_t size, const std::string& target,
                         const std::optional<MusicSource>& source);
  // A finished download; with `auto_add` ("AutoAddToPlay") a playable file
  // joins the shown menu.
  void OnDownloadFinished(const std::string& path, std::int64_t size, bool auto_add);
  // The play list's rows changed under the player (became local, lost a file).
  void OnPlayListChanged();

  // Tree commands, on the selected node.
  void AddGroup();     // "增加音乐菜单分类"
  void RenameGroup();  // "修改此音乐菜单分类名称"
  void DeleteGroup();  // "删除此音乐菜单分类"
  void AddMenu();      // "增加音乐菜单"
  void RenameMenu();   // "修改此音乐菜单名称"
  void DeleteMenu();   // "删除此音乐菜单"
  void RefreshMenu();  // "刷新此音乐菜单"
  void DownloadMenuFiles();  // "下载此音乐菜单的网络文件"
  // A menu dropped on another menu: moved before it.
  void DropMenu(QTreeWidgetItem* dragged, QTreeWidgetItem* target);

  // List commands.
  void PlaySelected();        // "开始播放", double click, Enter
  void DownloadSelected();    // "下载所选择文件"
  void AddFiles();            // "增加文件..."
  void AddOnlineFile();       // "增加网络文件..."
  void AddFolder();           // "增加播放目录..."
  void AddFromMenuFile();     // "从音乐菜单增加文件"
  void DeleteSelected();      // "删除所有选择项", Delete
  void DeleteUnselected();    // "删除所有没选择项"
  void ClearAll();            // "清空所有项"
  void LoadM3u();             // "加载播放列表(.m3u)"
  void SaveM3u();             // "保存播放列表(.m3u)"
  void ToggleRandom();        // "随机播放"
  void ToggleLock();          // "锁定播放"
  void RefreshSelected();     // "刷新所选择的文件"
  void ShowFileInfo();        // "查看文件属性"
  void MoveFocused(int step); // "向上" (-1), "向下" (1)
  // The first selected row moves before `before_row` (the count: to the end).
  void DropRows(int before_row);
  // A header click sorted the view: the order is stored 500 ms after the last one.
  void SortBy(int column);

  // Details.
  void SaveDetails();  // "修改(&E)"
  void SavePicture();  // the save picture: "修改(&E)" and its message
  void UploadMenu();   // the upload picture: "修改(&E)" when allowed, then "上传(&Q)"
  void OpenForum();    // "打开音乐菜单所指定的论坛网址"

  // Copies files to the MP3 player drive, with the messages of each step.
  void CopyToPlayer(const std::vector<std::filesystem::path>& files);

 signals:
  // The tree was read and is shown.
  void TreeBuilt();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  // Takes the tree from the worker (waiting for it when still reading) and
  // shows it; nothing once done.
  void EnsureBuilt();
  QWidget* BuildTreePane();
  QWidget* BuildListPane();
  QWidget* BuildDetails();
  // Below this page width the details go under the list, so that neither
  // the list nor the details are squeezed beside the tree.
  static constexpr int kSideBySideWidth = 800;
  void ArrangeForWidth(int page_width);
  void BuildPopups();
  QAction* AddCommand(QMenu* menu, const QString& caption, void (TMusicMenuPage::*command)());
  void RefreshTreeCommands();
  void RefreshListCommands();
  void ShowMenu(TAMusicList& menu);
  void ShowDetails();
  void OnTreeSelection();
  // The selected node: its group (-1 for the root) and menu (-1 on a group).
  std::pair<int, int> SelectedNode();
  QTreeWidgetItem* ItemOf(const TAMusicList& menu) const;
  std::vector<int> SelectedRows();
  void RemoveRows(const std::vector<int>& rows);
  void StoreOrder();  // the view's order becomes the menu's and is written
  void WriteShown();
  bool OwnMenu();
  void ReportTreeResult(MenuResult result, const QString& exists_text, const QString& exists_caption);
  void Inform(const QString& text, const QString& caption);

  std::unique_ptr<MenuTree> tree_;
  std::future<void> loading_;  // valid while the tree is not yet shown
  Player& player_;
  app::ui::UserDialogs& dialogs_;
  MusicPageHooks hooks_;
  TAMusicList* shown_ = nullptr;

  QTreeWidget* menus_view_ = nullptr;
  QTreeView* list_view_ = nullptr;
  TMusicRowsModel* rows_ = nullptr;
  QMenu* tree_popup_ = nullptr;
  QMenu* list_popup_ = nullptr;
  QTimer* save_order_timer_ = nullptr;
  QSplitter* list_and_details_ = nullptr;
  bool arranged_ = false;
  QWidget* details_ = nullptr;
  QLabel* menu_name_ = nullptr;
  QLabel* count_ = nullptr;
  QLabel* author_id_ = nullptr;
  QLabel* author_nick_ = nullptr;
  QLabel* build_time_ = nullptr;
  QComboBox* menu_type_ = nullptr;
  QPlainTextEdit* intro_ = nullptr;
  QLineEdit* web_url_ = nullptr;
  QPushButton* edit_ = nullptr;
  QAction* random_ = nullptr;
  QAction* lock_ = nullptr;
  bool rebuilding_ = false;
};

}  // namespace corvane::media::ui
