/*
 * Shows the component's downloads, each with a child row per source, along with the uploads, the
 * program-run counters and the command buttons. A repeating timer calls Refresh, which pulls the
 * status texts from the component, re-parses them into rows and writes only the cells whose text
 * differs from a cache of shown texts. Large download lists are built kRowsPerTurn rows at a time:
 * list_behind_ marks unfinished work, and a zero-delay single-shot timer runs FillMore on the next
 * event-loop turn. The commands act on file ids taken from the last parsed rows, by the index of
 * the selected top-level row.
 */
#include "share/ui/transfers_page.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QShortcut>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <set>
#include <system_error>

#include "app/ui/main_form.h"
#include "net/ui/corvane_client.h"
#include "platform/shell_open.h"
#include "share/down_history_log.h"
#include "share/ui/transfer_attachment.h"

namespace corvane::share::ui {
namespace {

QString Q(const std::string& text) { return QString::fromStdString(text); }

QPushButton* NewButton(const QString& caption, const char* name, QWidget* parent) {
  auto* button = new QPushButton(caption, parent);
  button->setObjectName(QLatin1String(name));
  return button;
}

// Adds or removes rows at the end until `want` rows are there.
template <typename AddRow, typename RemoveRow>
void MatchRowCount(int have, int want, AddRow add, RemoveRow remove) {
  // Example: with 3 rows and 1 wanted, remove runs on index 2 and then index 1; with 1 row and 3
  // wanted, add runs twice. Removal goes from the end, so each index is still valid when it is
  // used.
  for (int i = have; i < want; ++i) add();
  for (int i = have; i > want; --i) remove(i - 1);
}

}  // namespace

TTransfersPage::TTransfersPage(TTransferAttachment& transfers, net::ui::TCorvaneClient& client, QWidget* parent)
    : QWidget(parent),
      transfers_(transfers),
      client_(client),
      refresh_timer_(new QTimer(this)),
      fill_timer_(new QTimer(this)),
      downloads_(new QTreeWidget(this)),
      uploads_(new QTreeWidget(this)),
      upload_panel_(new QWidget(this)),
      finished_(new QLabel(this)),
      failed_(new QLabel(this)),
      uploaded_(new QLabel(this)) {
  setObjectName(QStringLiteral("transfersPageBody"));
  refresh_timer_->setInterval(kRefreshMs);
  connect(refresh_timer_, &QTimer::timeout, this, &TTransfersPage::Refresh);
  // A single-shot timer with zero interval runs FillMore once, after pending events, each time
  // UpdateDownloadList leaves rows unbuilt.
  fill_timer_->setSingleShot(true);
  fill_timer_->setInterval(0);
  connect(fill_timer_, &QTimer::timeout, this, &TTransfersPage::FillMore);

  downloads_->setObjectName(QStringLiteral("downloadList"));
  downloads_->setColumnCount(7);
  downloads_->setHeaderLabels({QStringLiteral("  文件名"), QStringLiteral("  用户帐号"), QStringLiteral("  状态"),
                               QStringLiteral("  进度"), QStringLiteral("剩余时间"), QStringLiteral("  已下载/总共"),
                               QStringLiteral("  速度")});
  downloads_->header()->setSectionResizeMode(0, QHeaderView::Stretch);
  downloads_->header()->setStretchLastSection(false);
  downloads_->setSelectionMode(QAbstractItemView::ExtendedSelection);
  downloads_->setUniformRowHeights(true);
  downloads_->setContextMenuPolicy(Qt::CustomContextMenu);
  // The WidgetShortcut context makes the Delete key cancel only while the download list has focus.
  connect(downloads_, &QTreeWidget::itemDoubleClicked, this, &TTransfersPage::ContinueSelected);
  auto* delete_key = new QShortcut(QKeySequence::Delete, downloads_, nullptr, nullptr, Qt::WidgetShortcut);
  connect(delete_key, &QShortcut::activated, this, &TTransfersPage::CancelSelected);

  uploads_->setObjectName(QStringLiteral("uploadList"));
  uploads_->setColumnCount(4);
  uploads_->setHeaderLabels({QStringLiteral("  文件名"), QStringLiteral("  用户帐号"), QStringLiteral("  已下载/总共"),
                             QStringLiteral("  速度")});
  uploads_->setRootIsDecorated(false);
  uploads_->setUniformRowHeights(true);

  auto* menu = new QMenu(this);
  menu->setObjectName(QStringLiteral("downloadMenu"));
  // One table feeds both the context menu and the button row, so each caption reaches the same
  // slot either way. Each button takes its caption as its object name.
  const std::pair<const char*, void (TTransfersPage::*)()> commands[] = {
      {"继续", &TTransfersPage::ContinueSelected},   {"停止", &TTransfersPage::StopSelected},
      {"删除", &TTransfersPage::CancelSelected},     {"停止所有任务", &TTransfersPage::StopAll},
      {"删除全部下载任务", &TTransfersPage::CancelAll}, {"打开我的下载目录", &TTransfersPage::OpenDownloadFolder},
      {"查看上传与下载历史记录", &TTransfersPage::OpenHistory}};
  auto* buttons = new QHBoxLayout;
  for (const auto& [caption, command] : commands) {
    QAction* action = menu->addAction(QString::fromUtf8(caption));
    connect(action, &QAction::triggered, this, command);
    QPushButton* button = NewButton(QString::fromUtf8(caption), caption, this);
    connect(button, &QPushButton::clicked, this, command);
    buttons->addWidget(button);
  }
  buttons->addStretch(1);
  connect(downloads_, &QWidget::customContextMenuRequested, this,
          [this, menu](const QPoint& at) { menu->popup(downloads_->viewport()->mapToGlobal(at)); });

  finished_->setObjectName(QStringLiteral("finishedCount"));
  failed_->setObjectName(QStringLiteral("failedCount"));
  uploaded_->setObjectName(QStringLiteral("uploadedMegabytes"));
  auto* counters = new QHBoxLayout;
  counters->addWidget(new QLabel(QStringLiteral("完成下载:"), this));
  counters->addWidget(finished_);
  counters->addWidget(new QLabel(QStringLiteral("下载失败:"), this));
  counters->addWidget(failed_);
  counters->addWidget(new QLabel(QStringLiteral("已上传:"), this));
  counters->addWidget(uploaded_);
  counters->addStretch(1);

  auto* panel_toggle = NewButton(QStringLiteral("正在被其它用户下载的文件"), "uploadPanelToggle", upload_panel_);
  panel_toggle->setFlat(true);
  connect(panel_toggle, &QPushButton::clicked, this, &TTransfersPage::ToggleUploadPanel);
  auto* panel_layout = new QVBoxLayout(upload_panel_);
  panel_layout->setContentsMargins(0, 0, 0, 0);
  panel_layout->setSpacing(0);
  panel_layout->addWidget(panel_toggle);
  panel_layout->addWidget(uploads_);
  upload_panel_->setObjectName(QStringLiteral("uploadPanel"));
  // The panel starts collapsed to its toggle button, and the upload list is not written until the
  // panel opens.
  upload_panel_->setFixedHeight(kUploadPanelClosed);
  uploads_->hide();

  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(2, 2, 2, 2);
  column->addLayout(buttons);
  column->addWidget(downloads_, 1);
  column->addLayout(counters);
  column->addWidget(upload_panel_);
}

void TTransfersPage::StartRefresh() { refresh_timer_->start(); }

void TTransfersPage::StopRefresh() { refresh_timer_->stop(); }

void TTransfersPage::Refresh() {
  app::ui::TMainForm& main = client_.MainForm();
  // The guard keeps FillMore and nested calls out during a pass. A hidden main window skips the
  // whole pass, the counters included.
  if (refreshing_ || !main.isVisible()) return;
  refreshing_ = true;
  const TransferCounters& counters = transfers_.Counters();
  finished_->setText(QString::number(counters.finished));
  failed_->setText(QString::number(counters.failed));
  uploaded_->setText(QString::number(counters.uploaded_mb) + QStringLiteral(" MB"));
  std::string upload_text;
  std::string download_text;
  std::size_t download_count = 0;
  std::size_t upload_count = 0;
  transfers_.Transfer().GetStatus(upload_text, download_text, download_count, upload_count);
  // The main window's transfer counts update even while this page is hidden.
  main.SetTransferCounts(static_cast<int>(download_count), static_cast<int>(upload_count));
  cells_written_ = 0;
  rows_built_ = 0;
  // An unchanged status text (downloads that wait) costs nothing more.
  if (download_text != download_text_) {
    download_rows_ = ParseDownloadRows(download_text);
    download_text_ = std::move(download_text);
    // Only a changed text marks the list behind. An equal text leaves an unfinished fill as it
    // was, and the check below still resumes it.
    list_behind_ = true;
  }
  // Upload rows are parsed on every pass, but they are written only while the page is visible and
  // the panel is open.
  upload_rows_ = ParseUploadRows(upload_text);
  if (isVisible()) {
    if (list_behind_) UpdateDownloadList();
    if (upload_panel_open_) UpdateUploadList();
  }
  refreshing_ = false;
}

void TTransfersPage::WriteCells(QTreeWidgetItem* item, Cells& shown, Cells&& wanted) {
  for (std::size_t column = 0; column < wanted.size(); ++column) {
    // Cells are compared against the cached texts rather than the item; each rewritten cell counts
    // in cells_written_.
    if (shown[column] == wanted[column]) continue;
    item->setText(static_cast<int>(column), Q(wanted[column]));
    shown[column] = std::move(wanted[column]);
    ++cells_written_;
  }
}

void TTransfersPage::FillMore() {
  // Nothing runs during a refresh, when every row is built, or while the page is hidden. In the
  // hidden case list_behind_ stays set, so the next visible Refresh resumes the fill.
  if (refreshing_ || !list_behind_ || !isVisible()) return;
  cells_written_ = 0;
  UpdateDownloadList();
}

// True only while unbuilt rows remain and their fill turn is already queued.
bool TTransfersPage::FillPending() const { return list_behind_ && fill_timer_->isActive(); }

void TTransfersPage::UpdateDownloadList() {
  downloads_->setUpdatesEnabled(false);
  rows_built_ = 0;
  const int have = downloads_->topLevelItemCount();
  const int want = static_cast<int>(download_rows_.size());
  // Surplus rows are removed from the end together with their cached texts, keeping
  // shown_downloads_ index-aligned with the list.
  for (int i = have; i > want; --i) {
    delete downloads_->takeTopLevelItem(i - 1);
    shown_downloads_.pop_back();
  }
  // New rows are filled before they join the list, then join it at once: a
  // row outside the list takes its texts without a change notice each.
  QList<QTreeWidgetItem*> added;
  // Room is made for every row first; the later resize drops the entries of rows left unbuilt.
  shown_downloads_.resize(download_rows_.size());
  bool complete = true;
  for (int i = 0; i < want && complete; ++i) {
    const bool is_new = i >= have;
    // Existing rows are always updated. New rows stop once kRowsPerTurn rows, source rows
    // included, have been built in this pass.
    if (is_new && rows_built_ >= kRowsPerTurn) {
      complete = false;
      break;
    }
    const DownloadRow& row = download_rows_[static_cast<std::size_t>(i)];
    ShownRow& shown = shown_downloads_[static_cast<std::size_t>(i)];
    QTreeWidgetItem* item = is_new ? added.emplace_back(new QTreeWidgetItem) : downloads_->topLevelItem(i);
    if (is_new) ++rows_built_;
    // A download row's second column holds the source count, as in " (共 3 源)", and its third
    // column is chosen by the stalled flag.
    WriteCells(item, shown.cells,
               {row.name, " (共 " + row.sources + " 源)", row.stalled ? "等待下载" : "正在下载", row.percent,
                row.remaining, row.received_of_size, row.speed});
    // A source list cut short by the budget also ends the pass, leaving the later rows to
    // FillMore.
    complete = UpdateSourceRows(item, shown.sources, row);
  }
  // Rows not built yet keep no shown texts.
  shown_downloads_.resize(static_cast<std::size_t>(std::min(have, want) + added.size()));
  downloads_->addTopLevelItems(added);
  downloads_->setUpdatesEnabled(true);
  list_behind_ = !complete;
  // Unbuilt rows queue one more turn.
  if (list_behind_) fill_timer_->start();
}

bool TTransfersPage::UpdateSourceRows(QTreeWidgetItem* item, std::vector<Cells>& shown, const DownloadRow& row) {
  const int have = item->childCount();
  const int want = static_cast<int>(row.source_rows.size());
  // With no sources wanted, all children are taken at once; otherwise surplus children are removed
  // from the end.
  if (want == 0 && have > 0) {
    qDeleteAll(item->takeChildren());
  } else {
    for (int s = have; s > want; --s) delete item->takeChild(s - 1);
  }
  // New children are limited by the turn's remaining budget. Example: with 2 children shown, 10
  // wanted and 3 rows of budget left, reach is 5, three children are built, and false is returned
  // because 5 is not 10.
  const int reach = std::min(want, have + std::max(0, kRowsPerTurn - rows_built_));
  shown.resize(static_cast<std::size_t>(reach));
  QList<QTreeWidgetItem*> added;
  for (int s = 0; s < reach; ++s) {
    const SourceRow& source = row.source_rows[static_cast<std::size_t>(s)];
    const bool is_new = s >= have;
    QTreeWidgetItem* child = is_new ? added.emplace_back(new QTreeWidgetItem) : item->child(s);
    if (is_new) ++rows_built_;
    WriteCells(child, shown[static_cast<std::size_t>(s)],
               {row.name, source.account, "正在下载", {}, {}, source.received, source.speed});
  }
  item->addChildren(added);
  return reach == want;
}

void TTransfersPage::UpdateUploadList() {
  uploads_->setUpdatesEnabled(false);
  // Upload items and their cached texts grow and shrink together, so index i names the same row in
  // both.
  MatchRowCount(
      uploads_->topLevelItemCount(), static_cast<int>(upload_rows_.size()),
      [this] {
        uploads_->addTopLevelItem(new QTreeWidgetItem);
        shown_uploads_.emplace_back();
      },
      [this](int index) {
        delete uploads_->takeTopLevelItem(index);
        shown_uploads_.pop_back();
      });
  for (std::size_t i = 0; i < upload_rows_.size(); ++i) {
    const UploadRow& row = upload_rows_[i];
    WriteCells(uploads_->topLevelItem(static_cast<int>(i)), shown_uploads_[i],
               {row.name, row.account, row.sent_of_size, row.speed, {}, {}, {}});
  }
  uploads_->setUpdatesEnabled(true);
}

std::vector<std::string> TTransfersPage::SelectedFileIds() const {
  // A selected source row counts as its download. The set removes duplicates and orders the rows,
  // so the ids come out in list order.
  std::set<int> rows;
  for (QTreeWidgetItem* item : downloads_->selectedItems()) {
    QTreeWidgetItem* top = item->parent() ? item->parent() : item;
    rows.insert(downloads_->indexOfTopLevelItem(top));
  }
  // When nothing is selected, the current item, if there is one, stands in.
  if (rows.empty() && downloads_->currentItem() != nullptr) {
    QTreeWidgetItem* item = downloads_->currentItem();
    rows.insert(downloads_->indexOfTopLevelItem(item->parent() ? item->parent() : item));
  }
  std::vector<std::string> ids;
  // Rows are mapped into the last parsed download rows; -1, or an index past their end, is
  // dropped.
  for (int row : rows)
    if (row >= 0 && static_cast<std::size_t>(row) < download_rows_.size())
      ids.push_back(download_rows_[static_cast<std::size_t>(row)].file_id);
  return ids;
}

void TTransfersPage::ContinueSelected() {
  const std::vector<std::string> ids = SelectedFileIds();
  // At most kMaxStartsPerUse downloads start per use, taken in list order; the rest are left as
  // they are.
  const std::size_t starts = std::min<std::size_t>(ids.size(), kMaxStartsPerUse);
  for (std::size_t i = 0; i < starts; ++i) transfers_.Transfer().StartDownload(ids[i]);
}

void TTransfersPage::StopSelected() {
  for (const std::string& id : SelectedFileIds()) transfers_.Transfer().StopDownload(id);
}

void TTransfersPage::CancelSelected() {
  for (const std::string& id : SelectedFileIds()) transfers_.Transfer().CancelDownload(id);
}

void TTransfersPage::StopAll() {
  // Every parsed download row is stopped, including rows not yet built into the list.
  for (const DownloadRow& row : download_rows_) transfers_.Transfer().StopDownload(row.file_id);
}

void TTransfersPage::CancelAll() {
  // Every parsed download row is cancelled, including rows not yet built into the list.
  for (const DownloadRow& row : download_rows_) transfers_.Transfer().CancelDownload(row.file_id);
}

void TTransfersPage::ToggleUploadPanel() {
  upload_panel_open_ = !upload_panel_open_;
  uploads_->setVisible(upload_panel_open_);
  // Opening the panel fills the list at once from the last parsed upload rows instead of waiting
  // for the next refresh.
  upload_panel_->setFixedHeight(upload_panel_open_ ? kUploadPanelOpen : kUploadPanelClosed);
  if (upload_panel_open_) UpdateUploadList();
}

void TTransfersPage::OpenDownloadFolder() {
  const std::filesystem::path music = transfers_.DefaultDownloadFolder();
  std::error_code error;
  // A missing download folder, or an error while checking it, opens nothing.
  if (std::filesystem::is_directory(music, error)) platform::ShellOpen(music.string());
}

void TTransfersPage::OpenHistory() {
  // The history file is handed to the shell without checking that it exists.
  platform::ShellOpen((client_.ProgramFolder() / kDownHistoryFileName).string());
}

}  // namespace corvane::share::ui
