#pragma once
// TSharesPage: the page "共享管理". A tree of the download folder's "音乐"
// and every other shared folder with its subfolders, the files of the folder
// selected, the summary line and the active-download limit it earns, and the
// share index's actions. Actions that wait for the database or the server run
// on workers; the tree is rebuilt when the index reports a change.
// UI thread only.

#include <QWidget>
#include <string>

class QLabel;
class QTimer;
class QTreeWidget;
class QTreeWidgetItem;

namespace corvane::net::ui {
class TCorvaneClient;
}

namespace corvane::share::ui {

class TShareAttachment;
class TTransferAttachment;

class TSharesPage final : public QWidget {
  Q_OBJECT

 public:
  static constexpr int kAfterAddMs = 800;

  TSharesPage(TTransferAttachment& transfers, TShareAttachment& shares, net::ui::TCorvaneClient& client,
              QWidget* parent = nullptr);

  // The tree from the index (the selection kept when its folder still is).
  void Rebuild();
  // The files of the selected folder, the summary line and the limit label.
  void RefreshFiles();
  void RefreshSummary();

  // The actions.
  void AddFolder();         // "增加新的共享目录"
  void AddSubfolders();     // "增加有一级子目录的文件夹"
  void RefreshFolder();     // "刷新此目录文件列表与服务器同步"
  void RefreshAll();        // "刷新全部目录文件与服务器同步"
  void RemoveFolder();      // "删除此共享目录"
  void RemoveAll();         // "删除全部的共享目录"
  void DeleteFile();        // "删除此文件"
  void OpenFolder();        // "打开此文件夹"
  void RenameFile();        // "修改文件名"

  QTreeWidget* Tree() const { return tree_; }
  QTreeWidget* Files() const { return files_; }
  QLabel* Summary() const { return summary_; }
  QLabel* LimitLabel() const { return limit_label_; }
  // Selects the tree node of a folder path; false when none shows it.
  bool SelectFolder(const std::string& path);

 signals:
  // A worker's action finished (tests wait for it).
  void ActionFinished();

 private:
  std::string SelectedFolder() const;
  // The shared folder (scan root) the selected node belongs to; empty for none.
  std::string SelectedShareRoot() const;
  bool SelectedIsOwnShare() const;
  QTreeWidgetItem* FolderNode(QTreeWidgetItem* parent, const std::string& path, const QString& text);
  template <typename Work>
  void RunThenRebuild(Work work);

  TTransferAttachment& transfers_;
  TShareAttachment& shares_;
  net::ui::TCorvaneClient& client_;
  QTreeWidget* tree_;
  QTreeWidget* files_;
  QLabel* count_;
  QLabel* summary_;
  QLabel* limit_label_;
  QTimer* after_add_;
};

}  // namespace corvane::share::ui
