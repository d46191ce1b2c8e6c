/*
 * Shows file searches by keyword or by account as a set of result lists kept in `lists_` and paged
 * with the arrow buttons. Each search must first take a turn (one per pause interval). It then
 * registers a list, which returns an id, and sends the request on a worker. The reply comes back
 * by that id, is parsed and sorted, and is drawn only when its list is still the current one. Rows
 * are grouped: a parent row spans consecutive results and its children are the single holders.
 * Downloading, listening and play-list actions resolve a row to one result, picking a random
 * holder for a parent row. A hidden panel can refresh the own shares on a timer.
 */
#include "share/ui/search_page.h"

#include <QComboBox>
#include <QFutureWatcher>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRandomGenerator>
#include <QRegularExpressionValidator>
#include <QTabWidget>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <QtConcurrent/QtConcurrentRun>
#include <algorithm>

#include "app/text_format.h"
#include "app/ui/main_form.h"
#include "app/ui/user_dialogs.h"
#include "net/command_record.h"
#include "net/ui/corvane_client.h"
#include "net/wire_text.h"
#include "share/ui/download_folder_dialog.h"
#include "share/ui/share_attachment.h"
#include "share/ui/transfer_attachment.h"

namespace corvane::share::ui {
namespace {

using app::ui::MessageIcon;

// A child row holds its result's index. A parent row holds -1 here and uses the next two roles for
// its span; for example, first 4 and count 3 cover results 4, 5 and 6.
constexpr int kResultRole = Qt::UserRole + 1;  // index into the list's results; -1 on a parent
constexpr int kGroupFirstRole = Qt::UserRole + 2;
constexpr int kGroupCountRole = Qt::UserRole + 3;

QString Q(const std::string& text) { return QString::fromStdString(text); }

// ResultCaption(0) is the header of an empty or newly started list.
QString ResultCaption(int total) { return QStringLiteral("  文件名称（文件总数：%1）").arg(total); }

}  // namespace

TSearchPage::TSearchPage(TTransferAttachment& transfers, net::ui::TCorvaneClient& client, QWidget* parent)
    : QWidget(parent),
      transfers_(transfers),
      client_(client),
      pause_timer_(new QTimer(this)),
      account_box_(new QLineEdit(this)),
      keyword_box_(new QComboBox(this)),
      page_label_(new QLabel(QStringLiteral("0/0"), this)),
      results_(new QTreeWidget(this)),
      server_adds_(new QLabel(this)),
      auto_refresh_panel_(new QWidget(this)),
      auto_refresh_interval_(new QLineEdit(QStringLiteral("600000"), auto_refresh_panel_)),
      auto_refresh_button_(new QPushButton(QStringLiteral("自动刷新共享"), auto_refresh_panel_)),
      auto_refresh_timer_(new QTimer(this)) {
  setObjectName(QStringLiteral("searchPageBody"));
  pause_timer_->setSingleShot(true);
  pause_timer_->setInterval(kSearchPauseMs);
  // The single-shot timeout ends the lockout that TakeSearchTurn sets.
  connect(pause_timer_, &QTimer::timeout, this, [this] { search_blocked_ = false; });

  account_box_->setObjectName(QStringLiteral("searchAccountBox"));
  // Only digits are accepted; an empty box still passes and is refused in AccountSearch.
  account_box_->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), this));
  connect(account_box_, &QLineEdit::returnPressed, this, &TSearchPage::AccountSearch);
  auto* account_button = new QPushButton(QStringLiteral("查找(&F)"), this);
  account_button->setObjectName(QStringLiteral("accountSearchButton"));
  connect(account_button, &QPushButton::clicked, this, &TSearchPage::AccountSearch);

  keyword_box_->setObjectName(QStringLiteral("searchKeywordBox"));
  keyword_box_->setEditable(true);
  // NoInsert leaves the history to KeywordSearch, which adds only non-empty keywords that are not
  // already listed.
  keyword_box_->setInsertPolicy(QComboBox::NoInsert);
  keyword_box_->lineEdit()->setPlaceholderText(QStringLiteral("输入关键字搜索文件"));
  connect(keyword_box_->lineEdit(), &QLineEdit::returnPressed, this, &TSearchPage::KeywordSearch);
  auto* keyword_button = new QPushButton(QStringLiteral("查找(&D)"), this);
  keyword_button->setObjectName(QStringLiteral("keywordSearchButton"));
  connect(keyword_button, &QPushButton::clicked, this, &TSearchPage::KeywordSearch);

  page_label_->setObjectName(QStringLiteral("searchPageLabel"));
  // Arrow buttons as narrow as their arrows, so the row fits the narrowest window.
  auto* previous = new QToolButton(this);
  previous->setText(QStringLiteral("<"));
  previous->setObjectName(QStringLiteral("previousListButton"));
  connect(previous, &QToolButton::clicked, this, &TSearchPage::PreviousList);
  auto* next = new QToolButton(this);
  next->setText(QStringLiteral(">"));
  next->setObjectName(QStringLiteral("nextListButton"));
  connect(next, &QToolButton::clicked, this, &TSearchPage::NextList);
  auto* close_list = new QPushButton(QStringLiteral("关闭此页(&C)"), this);
  close_list->setObjectName(QStringLiteral("closeListButton"));
  connect(close_list, &QPushButton::clicked, this, &TSearchPage::CloseList);
  auto* download_to = new QPushButton(QStringLiteral("下载(需手动选择路径)(&L)"), this);
  download_to->setObjectName(QStringLiteral("downloadToButton"));
  connect(download_to, &QPushButton::clicked, this, [this] { DownloadFocused(true); });

  results_->setObjectName(QStringLiteral("searchResults"));
  results_->setColumnCount(3);
  results_->setHeaderLabels({ResultCaption(0), QStringLiteral("   大小"), QStringLiteral("  拥有者")});
  results_->header()->setSectionResizeMode(0, QHeaderView::Stretch);
  results_->header()->setStretchLastSection(false);
  results_->setContextMenuPolicy(Qt::CustomContextMenu);
  // Double click passes false, so the file goes to the default folder without a dialog.
  connect(results_, &QTreeWidget::itemDoubleClicked, this, [this] { DownloadFocused(false); });
  connect(results_, &QTreeWidget::currentItemChanged, this,
          [this](QTreeWidgetItem* item) { OnRowSelected(item); });
  auto* menu = new QMenu(this);
  QAction* download_action = menu->addAction(QStringLiteral("下载(需手动选择路径)(&L)"));
  download_action->setObjectName(QStringLiteral("actDownloadTo"));
  connect(download_action, &QAction::triggered, this, [this] { DownloadFocused(true); });
  QAction* listen_action = menu->addAction(QStringLiteral("在线试听此音乐"));
  listen_action->setObjectName(QStringLiteral("actListen"));
  connect(listen_action, &QAction::triggered, this, &TSearchPage::ListenFocused);
  QAction* play_list_action = menu->addAction(QStringLiteral("增加到播放列表里"));
  play_list_action->setObjectName(QStringLiteral("actAddToPlayList"));
  // Unlike a download, this action has no own-file or already-shared check, and a parent row adds
  // a random holder's file.
  connect(play_list_action, &QAction::triggered, this, [this] {
    if (const TAFile* chosen = ChosenResult(results_->currentItem()))
      emit transfers_.AddToPlayList(Q(chosen->name), chosen->size);
  });
  connect(results_, &QWidget::customContextMenuRequested, this,
          [this, menu](const QPoint& at) { menu->popup(results_->viewport()->mapToGlobal(at)); });

  server_adds_->setObjectName(QStringLiteral("serverAddsLabel"));
  ShowServerAdds(0, 0);
  // A service panel, hidden from users: sharers with folders that change all
  // day let the shares refresh on a timer.
  auto_refresh_panel_->setObjectName(QStringLiteral("autoRefreshPanel"));
  auto_refresh_interval_->setObjectName(QStringLiteral("autoRefreshInterval"));
  // At most nine digits keeps toInt within int range (999999999 at most).
  auto_refresh_interval_->setValidator(
      new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]{1,9}")), this));
  auto_refresh_button_->setObjectName(QStringLiteral("autoRefreshButton"));
  connect(auto_refresh_button_, &QPushButton::clicked, this, &TSearchPage::ToggleAutoRefresh);
  connect(auto_refresh_timer_, &QTimer::timeout, this,
          [this] { transfers_.Shares().Index().RefreshAllFolders(false); });
  auto* panel_row = new QHBoxLayout(auto_refresh_panel_);
  panel_row->setContentsMargins(0, 0, 0, 0);
  panel_row->addWidget(auto_refresh_interval_);
  panel_row->addWidget(auto_refresh_button_);
  // Nothing in this file ever shows the panel.
  auto_refresh_panel_->hide();

  auto* search_row = new QHBoxLayout;
  search_row->addWidget(new QLabel(QStringLiteral("帐号："), this));
  search_row->addWidget(account_box_);
  search_row->addWidget(account_button);
  search_row->addWidget(keyword_box_, 1);
  search_row->addWidget(keyword_button);
  auto* list_row = new QHBoxLayout;
  list_row->addWidget(new QLabel(QStringLiteral("搜索页："), this));
  list_row->addWidget(page_label_);
  list_row->addWidget(previous);
  list_row->addWidget(next);
  list_row->addWidget(close_list);
  list_row->addStretch(1);
  list_row->addWidget(download_to);
  // The server's share counters sit under the list, out of the buttons' way.
  auto* footer_row = new QHBoxLayout;
  footer_row->addStretch(1);
  footer_row->addWidget(server_adds_);
  footer_row->addWidget(auto_refresh_panel_);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(2, 2, 2, 2);
  column->addLayout(search_row);
  column->addLayout(list_row);
  column->addWidget(results_, 1);
  column->addLayout(footer_row);
}

// The first call starts the pause; any call before the timer fires is refused with a message and
// sends no request. For example, pressing Enter twice quickly sends only one search.
bool TSearchPage::TakeSearchTurn() {
  if (search_blocked_) {
    Status(QStringLiteral("请在1秒后再进行查找!"));
    return false;
  }
  search_blocked_ = true;
  pause_timer_->start();
  return true;
}

// An empty keyword is still searched; only the history skips it.
void TSearchPage::KeywordSearch() {
  if (!TakeSearchTurn()) return;
  const QString keyword = keyword_box_->currentText();
  ShowOwnPage();
  BeginList(SearchKind::kKeyword, keyword.toStdString());
  keyword_box_->lineEdit()->selectAll();
  Status(QStringLiteral("正在查找关键字 ") + keyword + QStringLiteral("..."));
  if (!keyword.isEmpty() && keyword_box_->findText(keyword) < 0) keyword_box_->insertItem(0, keyword);
}

// The empty check comes before TakeSearchTurn, so an empty box does not use up the turn.
void TSearchPage::AccountSearch() {
  const QString account = account_box_->text();
  if (account.isEmpty()) {
    client_.Dialogs().ShowMessage(this, QStringLiteral("请您输入您要查找的用户帐号!"), QStringLiteral("查找"),
                                  MessageIcon::kInformation);
    account_box_->setFocus();
    return;
  }
  if (!TakeSearchTurn()) return;
  BeginList(SearchKind::kAccount, account.toStdString());
  Status(QStringLiteral("查找用户文件 ") + account + QStringLiteral("..."));
}

// The boxes are cleared and refilled even when the turn is refused, so they show the requested
// query in either case.
void TSearchPage::StartSearch(SearchKind kind, const QString& text) {
  account_box_->clear();
  keyword_box_->setEditText(QString());
  if (kind == SearchKind::kAccount) account_box_->setText(text);
  if (kind == SearchKind::kKeyword) keyword_box_->setEditText(text);
  if (!TakeSearchTurn()) return;
  ShowOwnPage();
  BeginList(kind, text.toStdString());
}

// The view is cleared and the list registered before the request is sent; its id lets the reply
// find the list even after the user pages away. Keyword requests are enciphered and account
// requests are not.
int TSearchPage::BeginList(SearchKind kind, const std::string& text) {
  results_->clear();
  SetResultTotal(0);
  const int id = lists_.Start(kind, text);
  UpdatePageLabel();
  const net::OwnUser me = client_.State().Me();
  const std::string record = BuildSearchRequest(kind, me.account, me.password, text);
  net::TClientCommandDM& dm = client_.Dm();
  const bool encipher = kind == SearchKind::kKeyword;
  auto* watcher = new QFutureWatcher<std::string>(this);
  // The watcher hands the reply back on the UI thread; `dm` is captured by reference and the
  // record by copy.
  connect(watcher, &QFutureWatcher<std::string>::finished, this, [this, watcher, id] {
    watcher->deleteLater();
    OnSearchReply(id, watcher->result());
  });
  watcher->setFuture(QtConcurrent::run([&dm, record, encipher] { return dm.ServerRequest(record, encipher); }));
  return id;
}

// A failed reply still marks the list done, with no results. A reply for a non-current list is
// stored and drawn when the user pages to it.
void TSearchPage::OnSearchReply(int list_id, const std::string& reply) {
  SearchList* list = lists_.Find(list_id);
  if (list == nullptr) return;  // closed or pushed out meanwhile
  if (net::IsReplyOk(reply)) {
    const std::string text = net::FromWireText(net::TSocketTransmitParams({}, reply).Text(133));
    list->results = ParseSearchReply(list->kind, text);
    SortResultsByName(list->results);
  }
  list->done = true;
  if (!lists_.IsCurrent(list_id)) return;
  ShowCurrentList();
  Status(QStringLiteral("文件查找完成!"));
}

void TSearchPage::ShowCurrentList() {
  results_->clear();
  SetResultTotal(0);
  const SearchList* list = lists_.Current();
  if (list == nullptr) return;
  // stable_sort keeps GroupResults' order among groups with equal `shown` counts.
  std::vector<ResultGroup> groups = GroupResults(list->results);
  // The third column, descending: the most held files first.
  std::stable_sort(groups.begin(), groups.end(),
                   [](const ResultGroup& a, const ResultGroup& b) { return a.shown > b.shown; });
  int total = 0;
  QList<QTreeWidgetItem*> rows;
  for (const ResultGroup& group : groups) {
    const TAFile& first = list->results[group.first];
    const QString size = Q(app::FormatKilobytes(first.size));
    // A parent row shows its first result's name and size, and every child reuses that size text.
    auto* parent = new QTreeWidgetItem({Q(first.name), size, Q(GroupCountText(group.shown))});
    parent->setData(0, kResultRole, -1);
    parent->setData(0, kGroupFirstRole, static_cast<int>(group.first));
    parent->setData(0, kGroupCountRole, static_cast<int>(group.count));
    for (std::size_t i = group.first; i < group.first + group.count; ++i) {
      const TAFile& result = list->results[i];
      auto* child = new QTreeWidgetItem(parent, {Q(result.name), size, Q(result.owner_account)});
      child->setData(0, kResultRole, static_cast<int>(i));
    }
    // The header total sums `shown`, not `count`.
    total += group.shown;
    rows.push_back(parent);
  }
  results_->addTopLevelItems(rows);
  SetResultTotal(total);
  // Selecting the first parent row triggers OnRowSelected, which leaves the account box alone
  // because the row holds -1.
  if (!rows.isEmpty()) results_->setCurrentItem(rows.front());
}

void TSearchPage::SetResultTotal(int total) { results_->headerItem()->setText(0, ResultCaption(total)); }

void TSearchPage::UpdatePageLabel() { page_label_->setText(Q(lists_.Label())); }

// All three paging actions move in `lists_` first, then redraw the label and the rows from the new
// current list.
void TSearchPage::PreviousList() {
  lists_.Previous();
  UpdatePageLabel();
  ShowCurrentList();
}

void TSearchPage::NextList() {
  lists_.Next();
  UpdatePageLabel();
  ShowCurrentList();
}

void TSearchPage::CloseList() {
  lists_.CloseCurrent();
  UpdatePageLabel();
  ShowCurrentList();
}

void TSearchPage::ShowServerAdds(int done, int failed) {
  server_adds_->setText(QStringLiteral("AddOK:%1  AddEr:%2").arg(done).arg(failed));
}

// A running timer is stopped. Otherwise an empty or small interval is raised to the minimum: an
// empty box or "500" runs every 1000 ms.
void TSearchPage::ToggleAutoRefresh() {
  if (auto_refresh_timer_->isActive()) {
    auto_refresh_timer_->stop();
    auto_refresh_button_->setText(QStringLiteral("自动刷新共享"));
    return;
  }
  // Nothing shorter than a second: each run walks every shared folder.
  constexpr int kShortestMs = 1000;
  auto_refresh_timer_->start(std::max(kShortestMs, auto_refresh_interval_->text().toInt()));
  auto_refresh_button_->setText(QStringLiteral("停止刷新"));
}

void TSearchPage::OnRowSelected(QTreeWidgetItem* item) {
  const SearchList* list = lists_.Current();
  if (item == nullptr || list == nullptr) return;
  // Only child rows carry an index of zero or more, so picking a holder copies its account into
  // the box.
  const int index = item->data(0, kResultRole).toInt();
  if (index >= 0 && static_cast<std::size_t>(index) < list->results.size())
    account_box_->setText(Q(list->results[static_cast<std::size_t>(index)].owner_account));
}

const TAFile* TSearchPage::ChosenResult(QTreeWidgetItem* item) const {
  const SearchList* list = lists_.Current();
  if (item == nullptr || list == nullptr) return nullptr;
  int index = item->data(0, kResultRole).toInt();
  // For a parent row the index is first + a random value in [0, count). For example, first 4 and
  // count 3 yields 4, 5 or 6. A single-holder group needs no random number.
  if (index < 0) {
    const int first = item->data(0, kGroupFirstRole).toInt();
    const int count = item->data(0, kGroupCountRole).toInt();
    if (count <= 0) return nullptr;
    index = first + (count == 1 ? 0 : static_cast<int>(QRandomGenerator::global()->bounded(count)));
  }
  // The bounds check guards against a row drawn from a list that has since changed.
  if (static_cast<std::size_t>(index) >= list->results.size()) return nullptr;
  return &list->results[static_cast<std::size_t>(index)];
}

std::string TSearchPage::OwnAccount() const { return client_.State().Me().account; }

// Refuses, each with its own message, the user's own file and any file whose id is already in the
// own share index.
const TAFile* TSearchPage::FocusedToFetch() {
  const TAFile* chosen = ChosenResult(results_->currentItem());
  if (chosen == nullptr) return nullptr;
  app::ui::UserDialogs& dialogs = client_.Dialogs();
  if (chosen->owner_account == OwnAccount()) {
    dialogs.ShowMessage(this, QStringLiteral("不能下载自己的文件!"), QStringLiteral("不能下载"), MessageIcon::kInformation);
    return nullptr;
  }
  if (const auto own = transfers_.Shares().Index().FindByFileID(chosen->file_id)) {
    dialogs.ShowMessage(this,
                        QStringLiteral("您的共享目录里已存在此文件,不需要再下载!\r\n\r\n文件路径:") + Q(own->path),
                        QStringLiteral("不需下载"), MessageIcon::kInformation);
    return nullptr;
  }
  return chosen;
}

// An empty folder means the default download folder, and cancelling the dialog abandons the
// download. The transfers page is shown only when DownloadFile accepts the file.
void TSearchPage::DownloadFocused(bool ask_folder) {
  const TAFile* chosen = FocusedToFetch();
  if (chosen == nullptr) return;
  std::string folder;
  if (ask_folder) {
    const std::optional<QString> picked =
        AskDownloadFolder(this, client_, transfers_.DefaultDownloadFolder(), Q(chosen->name));
    if (!picked) return;
    folder = picked->toStdString();
  }
  const TAFile file = *chosen;
  if (!transfers_.DownloadFile(file, OtherHolders(file), folder, true)) return;
  transfers_.ShowPage("transfersPage");
}

// Needs a current list: callers reach it only after ChosenResult returned a result, which requires
// one. It collects the other results with the same file id, leaving out the chosen owner and the
// user.
std::vector<TAFile> TSearchPage::OtherHolders(const TAFile& file) const {
  std::vector<TAFile> others;
  for (const TAFile& result : lists_.Current()->results)
    if (result.file_id == file.file_id && result.owner_account != file.owner_account &&
        result.owner_account != OwnAccount())
      others.push_back(result);
  return others;
}

// Goes through the same checks as a download and passes the other holders along with the chosen
// file.
void TSearchPage::ListenFocused() {
  const TAFile* chosen = FocusedToFetch();
  if (chosen == nullptr) return;
  const TAFile file = *chosen;
  transfers_.ListenTo(file, OtherHolders(file), this);
}

void TSearchPage::ShowOwnPage() { transfers_.ShowPage("searchPage"); }

void TSearchPage::Status(const QString& text) { transfers_.ShowStatus(text); }

}  // namespace corvane::share::ui
