/*
 * Shows the share index as a tree of folders beside a list of the files in the selected folder,
 * plus a summary line and the download-limit notice. Rebuild builds the tree from the index's
 * folders and files, keeping each node's full path and its shared folder in item data. Selecting a
 * node calls RefreshFiles, which calls RefreshSummary. Menu actions that scan or delete run on a
 * thread pool through RunThenRebuild, which rebuilds the tree on the UI thread when the work ends.
 * Adding a folder rebuilds at once and again after a single-shot delay.
 */
#include "share/ui/shares_page.h"

#include <QDateTime>
#include <QFutureWatcher>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QSplitter>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <QtConcurrent/QtConcurrentRun>
#include <filesystem>
#include <map>
#include <system_error>

#include "app/text_format.h"
#include "app/ui/user_dialogs.h"
#include "net/ui/corvane_client.h"
#include "platform/shell_open.h"
#include "share/file_rename.h"
#include "share/share_index.h"
#include "share/ui/share_attachment.h"
#include "share/ui/transfer_attachment.h"

namespace corvane::share::ui {
namespace {

namespace fs = std::filesystem;
using app::ui::MessageIcon;

constexpr int kPathRole = Qt::UserRole + 1;  // a node's full path; a file row's FileID
constexpr int kRootRole = Qt::UserRole + 2;  // the shared folder a node belongs to

QString Q(const std::string& text) { return QString::fromStdString(text); }

// Zero or a negative time means no date and gives an empty cell; anything else is shown in local
// time.
QString DateText(std::int64_t seconds) {
  if (seconds <= 0) return {};
  return QDateTime::fromSecsSinceEpoch(seconds).toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
}

}  // namespace

TSharesPage::TSharesPage(TTransferAttachment& transfers, TShareAttachment& shares, net::ui::TCorvaneClient& client,
                         QWidget* parent)
    : QWidget(parent),
      transfers_(transfers),
      shares_(shares),
      client_(client),
      tree_(new QTreeWidget(this)),
      files_(new QTreeWidget(this)),
      count_(new QLabel(this)),
      summary_(new QLabel(this)),
      limit_label_(new QLabel(this)),
      after_add_(new QTimer(this)) {
  setObjectName(QStringLiteral("sharesPageBody"));
  tree_->setObjectName(QStringLiteral("shareTree"));
  tree_->setHeaderHidden(true);
  tree_->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(tree_, &QTreeWidget::currentItemChanged, this, &TSharesPage::RefreshFiles);
  files_->setObjectName(QStringLiteral("shareFiles"));
  files_->setColumnCount(3);
  files_->setHeaderLabels({QStringLiteral("  文件名"), QStringLiteral("  大小"), QStringLiteral("  日期")});
  files_->setRootIsDecorated(false);
  files_->setContextMenuPolicy(Qt::CustomContextMenu);
  files_->header()->setSectionResizeMode(0, QHeaderView::Stretch);
  files_->header()->setStretchLastSection(false);
  count_->setObjectName(QStringLiteral("shareFileCount"));
  summary_->setObjectName(QStringLiteral("shareSummary"));
  limit_label_->setObjectName(QStringLiteral("activeLimitLabel"));
  after_add_->setSingleShot(true);
  after_add_->setInterval(kAfterAddMs);
  // QTimer::start restarts a running single-shot timer, so adding several folders in quick
  // succession gives one rebuild kAfterAddMs after the last one.
  connect(after_add_, &QTimer::timeout, this, [this] {
    Rebuild();
    RefreshFiles();
  });

  auto* menu = new QMenu(this);
  menu->setObjectName(QStringLiteral("shareMenu"));
  // Each caption is also used as the action's object name, which is how the buttons below find
  // their action.
  const std::pair<const char*, void (TSharesPage::*)()> actions[] = {
      {"增加新的共享目录", &TSharesPage::AddFolder},
      {"增加有一级子目录的文件夹", &TSharesPage::AddSubfolders},
      {"刷新此目录文件列表与服务器同步", &TSharesPage::RefreshFolder},
      {"刷新全部目录文件与服务器同步", &TSharesPage::RefreshAll},
      {"删除此共享目录", &TSharesPage::RemoveFolder},
      {"删除全部的共享目录", &TSharesPage::RemoveAll},
      {"删除此文件", &TSharesPage::DeleteFile},
      {"刷新文件总数统计", &TSharesPage::RefreshSummary},
      {"打开此文件夹", &TSharesPage::OpenFolder},
      {"修改文件名", &TSharesPage::RenameFile}};
  auto* buttons = new QHBoxLayout;
  for (const auto& [caption, action] : actions) {
    QAction* item = menu->addAction(QString::fromUtf8(caption));
    item->setObjectName(QString::fromUtf8(caption));
    connect(item, &QAction::triggered, this, action);
  }
  for (const char* caption : {"增加新的共享目录", "刷新全部目录文件与服务器同步", "修改文件名"}) {
    auto* button = new QPushButton(QString::fromUtf8(caption), this);
    button->setObjectName(QString::fromUtf8(caption));
    // A button triggers the same QAction as its menu entry, so the button and the menu run the
    // same handler.
    connect(button, &QPushButton::clicked, menu->findChild<QAction*>(QString::fromUtf8(caption)), &QAction::trigger);
    buttons->addWidget(button);
  }
  buttons->addStretch(1);
  // One menu serves both lists; the click point is relative to the list's viewport, so each list's
  // own viewport maps it to screen coordinates.
  auto popup = [menu](QTreeWidget* list) {
    return [menu, list](const QPoint& at) { menu->popup(list->viewport()->mapToGlobal(at)); };
  };
  connect(tree_, &QWidget::customContextMenuRequested, this, popup(tree_));
  connect(files_, &QWidget::customContextMenuRequested, this, popup(files_));

  auto* right = new QWidget(this);
  auto* right_column = new QVBoxLayout(right);
  right_column->setContentsMargins(0, 0, 0, 0);
  right_column->addWidget(count_);
  right_column->addWidget(files_, 1);
  auto* split = new QSplitter(this);
  split->setObjectName(QStringLiteral("shareSplit"));
  split->setChildrenCollapsible(false);
  split->addWidget(tree_);
  split->addWidget(right);
  split->setStretchFactor(1, 2);
  split->setSizes({100, 200});  // the file list gets two thirds from the start, however narrow
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(2, 2, 2, 2);
  column->addLayout(buttons);
  // On a line of its own: beside the buttons the narrowest window cuts it.
  column->addWidget(limit_label_);
  column->addWidget(split, 1);
  column->addWidget(summary_);
}

QTreeWidgetItem* TSharesPage::FolderNode(QTreeWidgetItem* parent, const std::string& path, const QString& text) {
  auto* node = new QTreeWidgetItem(parent, {text});
  node->setData(0, kPathRole, Q(path));
  return node;
}

void TSharesPage::Rebuild() {
  // The selection is kept as a path, because clear() deletes the items; it is looked up again in
  // the new tree.
  const std::string selected = SelectedFolder();
  // Blocked so that clearing and refilling do not call RefreshFiles once for every change of the
  // current item.
  tree_->blockSignals(true);
  tree_->clear();
  auto* downloads_root = new QTreeWidgetItem(tree_, {QStringLiteral("我的下载文件夹")});
  auto* shares_root = new QTreeWidgetItem(tree_, {QStringLiteral("我的共享文件夹")});
  ShareIndex& index = shares_.Index();
  const std::string default_folder = index.DefaultShareFolder();
  for (const std::string& folder : index.Group().FolderPaths()) {
    const bool is_default = folder == default_folder;
    // The default share folder is put under the downloads root under a fixed name; every other
    // folder is put under the shares root under its own path.
    QTreeWidgetItem* root = FolderNode(is_default ? downloads_root : shares_root, folder,
                                       is_default ? QString::fromUtf8(kDefaultShareName) : Q(folder));
    // Subfolders are the folders that hold shared files, at any depth.
    std::map<std::string, QTreeWidgetItem*> nodes{{folder, root}};
    for (const TAFile& file : index.Group().FilesOf(folder)) {
      // For example, folder "D:/music" and file "D:/music/a/b/x.mp3" give "a/b", which creates
      // node "D:/music/a" under the root and "D:/music/a/b" under that. A file lying directly in
      // the folder gives ".", so the loop adds no node.
      const fs::path relative = fs::path(file.path).parent_path().lexically_relative(folder);
      // Empty when no relative path can be formed, and starting with ".." when the file lies
      // outside the folder; both are skipped.
      if (relative.empty() || *relative.begin() == "..") continue;
      fs::path walked(folder);
      QTreeWidgetItem* parent = root;
      for (const fs::path& part : relative) {
        if (part == ".") continue;
        walked /= part;
        // The map is keyed by full path, so files that share a folder reuse its node and each
        // folder appears once.
        auto [at, added] = nodes.try_emplace(walked.string(), nullptr);
        if (added) at->second = FolderNode(parent, walked.string(), Q(part.string()));
        parent = at->second;
      }
    }
    // Every node, the root included, records its shared folder, which RefreshFiles and the menu
    // actions read back.
    for (auto& [path, node] : nodes) node->setData(0, kRootRole, Q(folder));
  }
  downloads_root->setExpanded(true);
  shares_root->setExpanded(true);
  tree_->blockSignals(false);
  if (!selected.empty()) SelectFolder(selected);
  // Also called when no selection was restored, so the file list and counts still match the new
  // tree.
  RefreshFiles();
}

// Walks the whole tree depth-first and stops at the first node whose stored path matches exactly.
bool TSharesPage::SelectFolder(const std::string& path) {
  for (QTreeWidgetItemIterator it(tree_); *it; ++it) {
    if ((*it)->data(0, kPathRole).toString().toStdString() == path) {
      tree_->setCurrentItem(*it);
      return true;
    }
  }
  return false;
}

std::string TSharesPage::SelectedFolder() const {
  const QTreeWidgetItem* node = tree_->currentItem();
  return node ? node->data(0, kPathRole).toString().toStdString() : std::string();
}

std::string TSharesPage::SelectedShareRoot() const {
  const QTreeWidgetItem* node = tree_->currentItem();
  return node ? node->data(0, kRootRole).toString().toStdString() : std::string();
}

// True only for a direct child of the second top-level item, "我的共享文件夹". The download folder and
// any subfolder do not count.
bool TSharesPage::SelectedIsOwnShare() const {
  const QTreeWidgetItem* node = tree_->currentItem();
  return node && node->parent() && !node->parent()->parent() && node->parent() == tree_->topLevelItem(1);
}

// Top-level nodes hold no path, so selecting one shows an empty list with a count of "(0)".
void TSharesPage::RefreshFiles() {
  files_->clear();
  const std::string folder = SelectedFolder();
  const std::string root = SelectedShareRoot();
  int shown = 0;
  if (!folder.empty() && !root.empty()) {
    QList<QTreeWidgetItem*> rows;
    for (const TAFile& file : shares_.Index().Group().FilesOf(root)) {
      // Only files whose parent folder matches the node's path exactly are listed; files in deeper
      // subfolders are left out.
      if (fs::path(file.path).parent_path().string() != folder) continue;
      auto* row = new QTreeWidgetItem({Q(file.name), Q(app::FormatKilobytes(file.size)), DateText(file.date)});
      // In the file list this role holds the FileID, which DeleteFile and RenameFile use to look
      // the file up again.
      row->setData(0, kPathRole, Q(file.file_id));
      rows.push_back(row);
    }
    shown = static_cast<int>(rows.size());
    files_->addTopLevelItems(rows);
  }
  count_->setText(QStringLiteral("(%1)").arg(shown));
  RefreshSummary();
}

void TSharesPage::RefreshSummary() {
  ShareIndex& index = shares_.Index();
  summary_->setText(QStringLiteral("共享 %1 个文件夹，共%2个文件，音乐文件%3个")
                        .arg(index.Group().FolderPaths().size())
                        .arg(index.CountFiles())
                        .arg(index.CountMusic()));
  // The value ApplyActiveLimit returns chooses the notice; anything other than the large limit is
  // shown in bold red.
  const bool large = transfers_.ApplyActiveLimit() == TTransferAttachment::kActiveLimitLarge;
  limit_label_->setText(large ? QStringLiteral("正在下载其它用户的文件") : QStringLiteral("共享少于100只能同时下载两个文件"));
  limit_label_->setStyleSheet(large ? QString() : QStringLiteral("color: red; font-weight: bold;"));
}

template <typename Work>
void TSharesPage::RunThenRebuild(Work work) {
  auto* watcher = new QFutureWatcher<void>(this);
  connect(watcher, &QFutureWatcher<void>::finished, this, [this, watcher] {
    watcher->deleteLater();
    Rebuild();
    emit ActionFinished();
  });
  // Lambdas passed in capture the index by reference and any paths by value, so later changes to
  // the selection do not affect work already started.
  watcher->setFuture(QtConcurrent::run(std::move(work)));
}

void TSharesPage::AddFolder() {
  app::ui::UserDialogs& dialogs = client_.Dialogs();
  const QString picked = dialogs.ChooseFolder(this, QStringLiteral("请选择您要共享的目录"), QString());
  if (picked.isEmpty()) return;
  // Only kAdded goes on to rebuild; each refusal shows its message and leaves the tree unchanged.
  switch (shares_.Index().AddShareFolder(picked.toStdString())) {
    case AddFolderResult::kWholeDrive:
      dialogs.ShowMessage(this, QString::fromUtf8(kWholeDriveText), QString::fromUtf8(kWholeDriveTitle),
                          MessageIcon::kError);
      return;
    case AddFolderResult::kExists:
      dialogs.ShowMessage(this, Q(FolderExistsText(picked.toStdString())), QString::fromUtf8(kFolderExistsTitle),
                          MessageIcon::kError);
      return;
    case AddFolderResult::kAdded: break;
  }
  Rebuild();
  after_add_->start();
}

void TSharesPage::AddSubfolders() {
  const QString picked = client_.Dialogs().ChooseFolder(this, QStringLiteral("请选择您要共享的目录"), QString());
  if (picked.isEmpty()) return;
  // A count of zero means nothing was added, and no message is shown.
  if (shares_.Index().AddShareSubfolders(picked.toStdString()) == 0) return;
  Rebuild();
  after_add_->start();
}

void TSharesPage::RefreshFolder() {
  const std::string root = SelectedShareRoot();
  if (root.empty()) return;
  ShareIndex& index = shares_.Index();
  // Refreshes the whole shared folder the node belongs to, even when a subfolder is selected.
  RunThenRebuild([&index, root] { index.RefreshFolder(root); });
}

void TSharesPage::RefreshAll() {
  app::ui::UserDialogs& dialogs = client_.Dialogs();
  switch (shares_.Index().RefreshAllFolders()) {
    case RefreshAllResult::kBusy:
      dialogs.ShowMessage(this, QString::fromUtf8(kRefreshBusyText), QStringLiteral("刷新"), MessageIcon::kInformation);
      break;
    case RefreshAllResult::kStarted:
      dialogs.ShowMessage(this, QString::fromUtf8(kRefreshStartedText), QStringLiteral("刷新"),
                          MessageIcon::kInformation);
      break;
    case RefreshAllResult::kAlreadyRan:
      // The index reports that all folders were already refreshed in this run, and the message
      // tells the user to wait for the next start.
      dialogs.ShowMessage(this, QStringLiteral("本次运行已经刷新过全部目录,请下次启动后再刷新!"), QStringLiteral("刷新"),
                          MessageIcon::kError);
      break;
  }
}

void TSharesPage::RemoveFolder() {
  // Only a top-level shared folder can be removed; the download folder and subfolders are ignored
  // without a message.
  if (!SelectedIsOwnShare()) return;
  const std::string folder = SelectedFolder();
  if (!client_.Dialogs().Ask(this, QStringLiteral("您是否要删除名: ") + Q(folder) + QStringLiteral(" 的共享文件夹?"),
                             QStringLiteral("确定删除")))
    return;
  ShareIndex& index = shares_.Index();
  RunThenRebuild([&index, folder] { index.RemoveShareFolder(folder); });
}

void TSharesPage::RemoveAll() {
  if (!client_.Dialogs().Ask(this, QStringLiteral("您是否要删除全部共享文件夹?"), QStringLiteral("确定删除"))) return;
  ShareIndex& index = shares_.Index();
  RunThenRebuild([&index] { index.RemoveAllShareFolders(); });
}

void TSharesPage::DeleteFile() {
  const QTreeWidgetItem* row = files_->currentItem();
  if (row == nullptr) return;
  const std::string file_id = row->data(0, kPathRole).toString().toStdString();
  const std::optional<TAFile> file = shares_.Index().FindByFileID(file_id);
  // The row may refer to a file the index has dropped since the list was filled; in that case
  // nothing happens.
  if (!file) return;
  if (!client_.Dialogs().Ask(this, QStringLiteral("您是否要从硬盘上删除文件: ") + Q(file->path) + QStringLiteral(" ?"),
                             QStringLiteral("删除文件")))
    return;
  ShareIndex& index = shares_.Index();
  RunThenRebuild([&index, file_id] { index.DeleteSharedFile(file_id); });
}

void TSharesPage::OpenFolder() {
  const std::string folder = SelectedFolder();
  if (folder.empty()) return;
  const bool is_default = folder == shares_.Index().DefaultShareFolder();
  // The default share folder's node opens the download folder set in the options, not the path
  // stored on the node.
  platform::ShellOpen(is_default ? client_.Options().DownloadFolder().string() : folder);
}

void TSharesPage::RenameFile() {
  const QTreeWidgetItem* row = files_->currentItem();
  if (row == nullptr) return;
  const std::optional<TAFile> file = shares_.Index().FindByFileID(row->data(0, kPathRole).toString().toStdString());
  if (!file) return;
  const std::optional<QString> answer =
      client_.Dialogs().InputText(this, QStringLiteral("修改文件名"), QStringLiteral("请输入新修改后的文件名:"),
                                  Q(fs::path(file->path).stem().string()));
  if (!answer) return;
  // An empty optional from RenameTarget stops the rename without a message.
  const std::optional<std::string> target = RenameTarget(file->path, answer->toStdString());
  if (!target) return;
  std::error_code error;
  // The error_code overload does not throw; a failed rename ends the action quietly and leaves the
  // index as it was.
  fs::rename(file->path, *target, error);
  if (error) return;
  // The folder's refresh withdraws the old FileID and announces the new one.
  ShareIndex& index = shares_.Index();
  // The file's own shared folder is refreshed, not the node selected in the tree.
  const std::string root = file->folder;
  RunThenRebuild([&index, root] { index.RefreshFolder(root); });
}

}  // namespace corvane::share::ui
