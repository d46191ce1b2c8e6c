/*
 * Lets the user browse an online friend's shared folders and queue their files for download. The
 * folder tree and each folder's listing are requested from the friend on a worker thread and
 * cached per user name in lists_. The tree is drawn on the left and the selected folder's listing
 * on the right. Replies come back through a QFutureWatcher on the page's thread. Each callback
 * looks its entry up again by name and redraws only if that user is still current_ and the folder
 * still selected. Tree and file rows store indices into the cached vectors, so both views are
 * rebuilt whenever those vectors change.
 */
#include "share/ui/friend_shares_page.h"

#include <QFutureWatcher>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QSplitter>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>
#include <QVBoxLayout>
#include <QtConcurrent/QtConcurrentRun>
#include <optional>
#include <system_error>

#include "app/text_format.h"
#include "app/ui/user_dialogs.h"
#include "contacts/ui/contacts_attachment.h"
#include "net/command_record.h"
#include "net/ui/corvane_client.h"
#include "net/wire_text.h"
#include "share/ui/download_folder_dialog.h"
#include "share/ui/share_attachment.h"
#include "share/ui/transfer_attachment.h"

namespace corvane::share::ui {
namespace {

namespace fs = std::filesystem;
using app::ui::MessageIcon;

constexpr int kFolderRole = Qt::UserRole + 1;  // index into the friend's folders; -1 on the root
constexpr int kFileRole = Qt::UserRole + 2;    // index into the shown listing
// Values stored under kImageRole: kLoadedImage on folders whose listing is cached, kQueuedImage on
// file rows that were sent for download.
constexpr int kLoadedImage = 1;
constexpr int kQueuedImage = 6;
constexpr int kImageRole = Qt::UserRole + 3;

// The bytes are read as UTF-8 by fromStdString.
QString Q(const std::string& text) { return QString::fromStdString(text); }

}  // namespace

TFriendSharesPage::TFriendSharesPage(TTransferAttachment& transfers, contacts::ui::TContactsAttachment& contacts,
                                     net::ui::TCorvaneClient& client, QWidget* parent)
    : QWidget(parent),
      transfers_(transfers),
      contacts_(contacts),
      client_(client),
      path_label_(new QLabel(this)),
      count_label_(new QLabel(QStringLiteral("总数:"), this)),
      folders_(new QTreeWidget(this)),
      files_(new QTreeWidget(this)) {
  setObjectName(QStringLiteral("friendSharesBody"));
  path_label_->setObjectName(QStringLiteral("friendSharePath"));
  count_label_->setObjectName(QStringLiteral("friendShareCount"));
  auto* reload = new QPushButton(QStringLiteral("重新刷新好友的共享目录"), this);
  reload->setObjectName(QStringLiteral("reloadFriendTree"));
  connect(reload, &QPushButton::clicked, this, &TFriendSharesPage::ReloadTree);
  auto* download_to = new QPushButton(QStringLiteral("下载(需手动选择路径)(&L)"), this);
  download_to->setObjectName(QStringLiteral("friendDownloadTo"));
  connect(download_to, &QPushButton::clicked, this, [this] { DownloadSelected(true); });

  folders_->setObjectName(QStringLiteral("friendFolders"));
  folders_->setHeaderHidden(true);
  folders_->setContextMenuPolicy(Qt::CustomContextMenu);
  // Moving the selection opens a folder from the cache when it can; a double click always asks the
  // friend again.
  connect(folders_, &QTreeWidget::currentItemChanged, this,
          [this](QTreeWidgetItem* item) { OpenFolder(item, false); });
  connect(folders_, &QTreeWidget::itemDoubleClicked, this, [this](QTreeWidgetItem* item) { OpenFolder(item, true); });
  auto* folder_menu = new QMenu(this);
  QAction* refresh = folder_menu->addAction(QStringLiteral("刷新此目录的文件"));
  refresh->setObjectName(QStringLiteral("actRefreshFriendFolder"));
  connect(refresh, &QAction::triggered, this, [this] { OpenFolder(folders_->currentItem(), true); });
  QAction* whole = folder_menu->addAction(QStringLiteral("下载此目录下的所有文件"));
  whole->setObjectName(QStringLiteral("actDownloadFriendFolder"));
  connect(whole, &QAction::triggered, this, &TFriendSharesPage::DownloadFolder);
  connect(folders_, &QWidget::customContextMenuRequested, this, [this, folder_menu](const QPoint& at) {
    folder_menu->popup(folders_->viewport()->mapToGlobal(at));
  });

  files_->setObjectName(QStringLiteral("friendFiles"));
  files_->setColumnCount(2);
  files_->setHeaderLabels({QStringLiteral("   文件名称"), QStringLiteral("   文件大小")});
  files_->header()->setSectionResizeMode(0, QHeaderView::Stretch);
  files_->header()->setStretchLastSection(false);
  files_->setRootIsDecorated(false);
  files_->setSelectionMode(QAbstractItemView::ExtendedSelection);
  files_->setContextMenuPolicy(Qt::CustomContextMenu);
  // A double click downloads the whole selection without asking, with an empty folder text.
  connect(files_, &QTreeWidget::itemDoubleClicked, this, [this] { DownloadSelected(false); });
  auto* file_menu = new QMenu(this);
  QAction* download_action = file_menu->addAction(QStringLiteral("下载(需手动选择路径)(&L)"));
  download_action->setObjectName(QStringLiteral("actFriendDownloadTo"));
  connect(download_action, &QAction::triggered, this, [this] { DownloadSelected(true); });
  QAction* listen_action = file_menu->addAction(QStringLiteral("在线试听此音乐"));
  listen_action->setObjectName(QStringLiteral("actFriendListen"));
  connect(listen_action, &QAction::triggered, this, &TFriendSharesPage::ListenFocused);
  QAction* play_list_action = file_menu->addAction(QStringLiteral("增加到播放列表里"));
  play_list_action->setObjectName(QStringLiteral("actFriendAddToPlayList"));
  connect(play_list_action, &QAction::triggered, this, [this] {
    // Only the focused row is added, not the whole selection.
    if (const TAFile* focused = FileOfRow(files_->currentItem()))
      emit transfers_.AddToPlayList(Q(focused->name), focused->size);
  });
  connect(files_, &QWidget::customContextMenuRequested, this,
          [this, file_menu](const QPoint& at) { file_menu->popup(files_->viewport()->mapToGlobal(at)); });

  // The friend's path on a line of its own (a long one is cut, whole in the
  // tooltip), the commands on the next: both fit beside the friend tree in
  // the narrowest window.
  path_label_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  auto* path_row = new QHBoxLayout;
  path_row->addWidget(path_label_, 1);
  path_row->addWidget(count_label_);
  auto* command_row = new QHBoxLayout;
  command_row->addWidget(reload);
  command_row->addWidget(download_to);
  command_row->addStretch(1);
  auto* split = new QSplitter(Qt::Horizontal, this);
  split->addWidget(folders_);
  split->addWidget(files_);
  split->setStretchFactor(1, 2);
  // The 100:200 sizes set a one-to-two split that the splitter scales to the real width.
  split->setSizes({100, 200});  // the listing gets two thirds from the start, however narrow
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->addLayout(path_row);
  column->addLayout(command_row);
  column->addWidget(split, 1);
}

void TFriendSharesPage::Browse(const std::string& user_name, bool online) {
  // An offline friend is treated like no friend: everything is cleared and nothing is requested.
  current_ = online ? user_name : std::string();
  if (current_.empty()) {
    folders_->clear();
    files_->clear();
    path_label_->clear();
    count_label_->setText(QStringLiteral("总数:"));
    return;
  }
  // The first visit creates an empty entry before asking, so the reply's lookup finds it. Later
  // visits redraw the cache without asking again; only ReloadTree refreshes it.
  if (lists_.count(current_) == 0) {
    lists_[current_];
    LoadTree(current_);
    return;
  }
  ShowTree();
}

void TFriendSharesPage::ReloadTree() {
  if (current_.empty()) return;
  LoadTree(current_);
}

void TFriendSharesPage::LoadTree(const std::string& user_name) {
  Status(QStringLiteral("开始刷新好友 ") + Q(NickName(user_name)) + QStringLiteral(" 文件列表..."));
  AskFriend(user_name, BuildFolderTreeRequest(client_.State().Me().account),
            [this, user_name](bool ok, const std::string& text, int) {
              // The entry is looked up again by name because the callback runs after the reply.
              auto list = lists_.find(user_name);
              if (list == lists_.end()) return;
              if (ok) {
                list->second.folders = ParseFolderTree(text);
                list->second.tree_loaded = true;
                // A new tree renumbers the folders, so cached listings are dropped with it; a
                // failed reply keeps the old tree and listings.
                list->second.listings.clear();
              }
              if (user_name == current_) ShowTree();
            });
}

void TFriendSharesPage::ShowTree() {
  folders_->clear();
  files_->clear();
  const auto list = lists_.find(current_);
  if (list == lists_.end()) return;
  auto* root = new QTreeWidgetItem(folders_, {QStringLiteral("好友的共享目录")});
  root->setData(0, kFolderRole, -1);
  std::vector<QTreeWidgetItem*> nodes;
  const std::vector<FriendFolder>& folders = list->second.folders;
  nodes.reserve(folders.size());
  for (std::size_t i = 0; i < folders.size(); ++i) {
    const FriendFolder& folder = folders[i];
    // Each folder's parent index must point to an earlier folder, since nodes holds only items
    // already made. For example, [A parent -1, B parent 0] puts A under the root and B under A.
    QTreeWidgetItem* parent = folder.parent < 0 ? root : nodes[static_cast<std::size_t>(folder.parent)];
    auto* node = new QTreeWidgetItem(parent, {Q(FolderCaption(folder))});
    node->setData(0, kFolderRole, static_cast<int>(i));
    node->setToolTip(0, Q(folder.path));
    // Folders whose listing is cached get the loaded mark.
    if (list->second.listings.count(folder.path) != 0) node->setData(0, kImageRole, kLoadedImage);
    nodes.push_back(node);
  }
  root->setExpanded(true);
  emit TreeShown();
}

// Walks every item of the tree and returns the first folder node with this path, or null when
// nothing matches or no tree is cached.
QTreeWidgetItem* TFriendSharesPage::FolderNode(const std::string& path) const {
  const auto list = lists_.find(current_);
  if (list == lists_.end()) return nullptr;
  for (QTreeWidgetItemIterator it(folders_); *it; ++it) {
    const int index = (*it)->data(0, kFolderRole).toInt();
    if (index >= 0 && static_cast<std::size_t>(index) < list->second.folders.size() &&
        list->second.folders[static_cast<std::size_t>(index)].path == path)
      return *it;
  }
  return nullptr;
}

std::string TFriendSharesPage::SelectedFolder() const {
  const auto list = lists_.find(current_);
  QTreeWidgetItem* node = folders_->currentItem();
  if (list == lists_.end() || node == nullptr) return {};
  const int index = node->data(0, kFolderRole).toInt();
  // The root (-1) and any stale index give empty text, which callers treat as no folder.
  if (index < 0 || static_cast<std::size_t>(index) >= list->second.folders.size()) return {};
  return list->second.folders[static_cast<std::size_t>(index)].path;
}

void TFriendSharesPage::OpenFolder(QTreeWidgetItem* node, bool reload) {
  // Only the current item acts, so a signal for any other node does nothing.
  if (node == nullptr || folders_->currentItem() != node) return;
  const std::string folder = SelectedFolder();
  if (folder.empty()) return;
  path_label_->setText(QStringLiteral("\\\\") + Q(current_) + QStringLiteral("\\") + Q(folder));
  path_label_->setToolTip(path_label_->text());
  const FriendList& list = lists_[current_];
  // Without reload a cached listing is shown at once, and ListingArrived is still emitted as for a
  // fresh one.
  if (!reload && list.listings.count(folder) != 0) {
    ShowFiles();
    emit ListingArrived(Q(folder));
    return;
  }
  // The old files are cleared while the request is pending.
  files_->clear();
  LoadListing(current_, folder, {});
}

void TFriendSharesPage::LoadListing(const std::string& user_name, const std::string& folder,
                                    std::function<void()> then) {
  const QString name = Q(folder);
  Status(QStringLiteral("开始刷新好友共享目录: ") + name + QStringLiteral(" ..."));
  AskFriend(user_name, BuildFolderListingRequest(client_.State().Me().account, folder),
            [this, user_name, folder, name, then](bool ok, const std::string& text, int count) {
              auto list = lists_.find(user_name);
              if (list == lists_.end()) return;
              if (ok) {
                // The listing is replaced only on success, so a failure keeps the previous one;
                // the reply's count becomes total.
                Listing& listing = list->second.listings[folder];
                listing.files = ParseFolderListing(text, folder, user_name);
                listing.total = count;
              }
              // The completion status is shown even when the request failed.
              Status(QStringLiteral("刷新好友共享目录: ") + name + QStringLiteral(" 完成!"));
              // The reply is drawn only if the user is still current and the folder still
              // selected; otherwise it is cached silently.
              if (user_name == current_ && SelectedFolder() == folder) {
                if (QTreeWidgetItem* node = folders_->currentItem()) node->setData(0, kImageRole, kLoadedImage);
                ShowFiles();
              }
              emit ListingArrived(name);
              // The follow-up runs only after a successful reply.
              if (ok && then) then();
            });
}

void TFriendSharesPage::ShowFiles() {
  files_->clear();
  const std::string folder = SelectedFolder();
  const auto list = lists_.find(current_);
  if (list == lists_.end()) return;
  const auto listing = list->second.listings.find(folder);
  if (listing == list->second.listings.end()) return;
  QList<QTreeWidgetItem*> rows;
  const std::vector<TAFile>& files = listing->second.files;
  for (std::size_t i = 0; i < files.size(); ++i) {
    // Each row keeps its index into the listing, which FileOfRow resolves later.
    auto* row = new QTreeWidgetItem({Q(files[i].name), Q(app::FormatKilobytes(files[i].size))});
    row->setData(0, kFileRole, static_cast<int>(i));
    rows.push_back(row);
  }
  files_->addTopLevelItems(rows);
  // A reply count of 0 or less falls back to the number of files; a total of 120 with 50 files
  // reads 总数:120/50.
  const int total = listing->second.total > 0 ? listing->second.total : static_cast<int>(files.size());
  count_label_->setText(QStringLiteral("总数:%1/%2").arg(total).arg(files.size()));
}

void TFriendSharesPage::DownloadSelected(bool ask_folder) {
  std::vector<TAFile> chosen;
  std::vector<QTreeWidgetItem*> rows;
  // Only selected rows whose index still resolves are taken.
  for (QTreeWidgetItemIterator it(files_, QTreeWidgetItemIterator::Selected); *it; ++it) {
    const TAFile* file = FileOfRow(*it);
    if (file == nullptr) continue;
    chosen.push_back(*file);
    rows.push_back(*it);
  }
  if (chosen.empty()) return;
  std::string folder;
  if (ask_folder) {
    QString shown = Q(chosen.front().name);
    if (chosen.size() > 1) shown += QStringLiteral("...等文件");
    const std::optional<QString> picked =
        AskDownloadFolder(this, client_, transfers_.DefaultDownloadFolder(), shown);
    // A cancelled folder dialog downloads nothing.
    if (!picked) return;
    folder = picked->toStdString();
  }
  AddDownloads(chosen, folder);
  // The queued mark goes on every chosen row after AddDownloads returns.
  for (QTreeWidgetItem* row : rows) row->setData(0, kImageRole, kQueuedImage);
}

void TFriendSharesPage::DownloadFolder() {
  const auto list = lists_.find(current_);
  QTreeWidgetItem* node = folders_->currentItem();
  if (list == lists_.end() || node == nullptr) return;
  const int index = node->data(0, kFolderRole).toInt();
  if (index < 0 || static_cast<std::size_t>(index) >= list->second.folders.size()) return;
  const FriendFolder source = list->second.folders[static_cast<std::size_t>(index)];
  // The preset is the options' download folder joined with the folder's local name.
  const fs::path preset = client_.Options().DownloadFolder() / LocalFolderName(source);
  const std::optional<QString> typed = AskFolderForFolder(this, Q(FolderCaption(source)), Q(preset.string()));
  if (!typed) return;
  const std::string target = typed->toStdString();
  std::error_code error;
  // A failure to create the folder is reported in error, not thrown, and the downloads still
  // proceed.
  fs::create_directories(target, error);
  const std::string user_name = current_;
  // The lambda captures the user name and path by value and finds the listing when it runs. It may
  // run after the reply, when another friend may be current.
  auto download_all = [this, user_name, path = source.path, target] {
    const auto owner = lists_.find(user_name);
    if (owner == lists_.end()) return;
    const auto listing = owner->second.listings.find(path);
    if (listing != owner->second.listings.end()) AddDownloads(listing->second.files, target);
  };
  // A cached listing is downloaded at once; otherwise it is fetched first and downloaded from the
  // reply.
  if (list->second.listings.count(source.path) != 0)
    download_all();
  else
    LoadListing(user_name, source.path, download_all);
}

void TFriendSharesPage::AddDownloads(const std::vector<TAFile>& files, const std::string& folder) {
  app::ui::UserDialogs& dialogs = client_.Dialogs();
  int started = 0;
  bool added = false;
  for (const TAFile& file : files) {
    // The first file already in the own share index stops the loop, so no later file is added.
    if (!NotSharedYet(file)) break;
    // Only music reaches the server's index, so anything else can come
    // only straight from the friend.
    if (!IsMusicName(file.name) && !FriendIsDirect(file.owner_account)) {
      dialogs.ShowMessage(this,
                          QStringLiteral("不能和此好友进行直连,不能下载此文件!\r\n\r\n文件名:") + Q(file.name),
                          QStringLiteral("不需能下载"), MessageIcon::kInformation);
      break;
    }
    // Only the first kStartedPerUse files that are added are started; the rest are added without
    // starting, and refused files do not count.
    const bool start = started < kStartedPerUse;
    if (!transfers_.DownloadFile(file, {}, folder, start)) continue;
    added = true;
    if (start) ++started;
  }
  // The transfers page is shown only if at least one file was added.
  if (added) transfers_.ShowPage("transfersPage");
}

const TAFile* TFriendSharesPage::FileOfRow(QTreeWidgetItem* row) const {
  const auto list = lists_.find(current_);
  if (row == nullptr || list == lists_.end()) return nullptr;
  // The row index is resolved against the selected folder's listing, so the row must come from the
  // listing on display.
  const auto listing = list->second.listings.find(SelectedFolder());
  if (listing == list->second.listings.end()) return nullptr;
  const int index = row->data(0, kFileRole).toInt();
  if (index < 0 || static_cast<std::size_t>(index) >= listing->second.files.size()) return nullptr;
  return &listing->second.files[static_cast<std::size_t>(index)];
}

bool TFriendSharesPage::NotSharedYet(const TAFile& file) {
  // The own share index is searched by file ID, not by name.
  const auto own = transfers_.Shares().Index().FindByFileID(file.file_id);
  if (!own) return true;
  client_.Dialogs().ShowMessage(
      this, QStringLiteral("您的共享目录里已存在此文件,不需要再下载!\r\n\r\n文件路径:") + Q(own->path),
      QStringLiteral("不需下载"), MessageIcon::kInformation);
  return false;
}

void TFriendSharesPage::ListenFocused() {
  const TAFile* focused = FileOfRow(files_->currentItem());
  if (focused == nullptr) return;
  // A copy stays valid whatever happens to the cached listing while the message is shown.
  const TAFile file = *focused;
  if (!NotSharedYet(file)) return;
  transfers_.ListenTo(file, {}, this);
}

void TFriendSharesPage::AskFriend(const std::string& user_name, const std::string& record,
                                  std::function<void(bool ok, const std::string& text, int count)> done) {
  std::optional<net::PeerAddress> address;
  {
    contacts::TAllGroups& groups = contacts_.Groups();
    // The address is read under the groups' lock, which is released before the network request.
    std::lock_guard guard(groups.Lock());
    if (const contacts::TAUser* user = groups.FindUser(user_name)) address = user->Address();
  }
  if (!address) {
    // An unknown user fails at once and synchronously, before any thread is started.
    done(false, {}, 0);
    return;
  }
  net::TClientCommandDM& dm = client_.Dm();
  // The watcher is parented to the page and deletes itself later once finished, so its result is
  // read on the page's thread.
  auto* watcher = new QFutureWatcher<std::string>(this);
  connect(watcher, &QFutureWatcher<std::string>::finished, this, [watcher, done] {
    watcher->deleteLater();
    const std::string reply = watcher->result();
    if (!net::IsReplyOk(reply)) {
      done(false, {}, 0);
      return;
    }
    const net::TSocketTransmitParams params({}, reply);
    // The text comes from field 133 and the count from field 132, with 0 when the count does not
    // parse.
    done(true, net::FromWireText(params.Text(133)), static_cast<int>(net::ParseNumber(params.Text(132), 0)));
  });
  watcher->setFuture(QtConcurrent::run(
      [&dm, peer = *address, record] { return dm.UserRequestWithRetry(peer, record, false); }));
}

std::string TFriendSharesPage::NickName(const std::string& user_name) const {
  contacts::TAllGroups& groups = contacts_.Groups();
  std::lock_guard guard(groups.Lock());
  const contacts::TAUser* user = groups.FindUser(user_name);
  // An unknown user shows under its user name.
  return user ? user->DisplayName() : user_name;
}

bool TFriendSharesPage::FriendIsDirect(const std::string& user_name) const {
  contacts::TAllGroups& groups = contacts_.Groups();
  std::lock_guard guard(groups.Lock());
  const contacts::TAUser* user = groups.FindUser(user_name);
  // Only a Direct value of exactly 1 counts as a direct connection.
  return user != nullptr && user->Direct == 1;
}

void TFriendSharesPage::Status(const QString& text) { transfers_.ShowStatus(text); }

}  // namespace corvane::share::ui
