/*
 * Qt panel over TFtpUpFile for the user's cover-song space. Button handlers check that no
 * operation runs and that the upload rules allow the request, ask the user what they need, and
 * then start an engine operation. Engine events arrive on its worker thread and are posted back to
 * this widget as queued calls. OnFinished turns each outcome into a message, redraws the list from
 * the engine's rows and updates the labels. A radio-page request lives in radio_, moves to
 * pending_ when its upload starts, and may wait for the first listing before a file is chosen.
 */
#include "upload/ui/form_ftp_up_file.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <filesystem>
#include <utility>

#include "upload/ui/form_sel_up_type.h"
#include "upload/upload_account.h"

namespace corvane::upload::ui {
namespace {

using app::ui::MessageIcon;

// Both helpers convert as UTF-8, the encoding fromStdString and toStdString use.
QString Q(const std::string& text) { return QString::fromStdString(text); }
std::string S(const QString& text) { return text.toStdString(); }

constexpr const char* kUploadFilter = "纯音乐文件|*.mp3;*.wma;*.ape;*.ogg;*.rm|*.mp3音乐文件|*.mp3|*.rm录音文件|*.rm";
constexpr const char* kSaveFilter = "纯音乐文件|*.mp3;*.wma;*.ape;*.ogg|*.mp3音乐文件|*.mp3";
// Index of the hidden column that holds the exact byte count as text; DownloadTo reads it back as
// the progress maximum.
constexpr int kBytesColumn = 3;

// "caption|patterns|caption|patterns" as Qt's file dialogs read filters.
QString QtFilter(const char* filter) {
  const QStringList parts = QString::fromUtf8(filter).split(QLatin1Char('|'));
  QStringList filters;
  // Pairs each caption with its patterns and drops a trailing unpaired part, so
  // "A|*.mp3;*.wma|B|*.mp3" becomes "A (*.mp3 *.wma);;B (*.mp3)".
  for (int i = 0; i + 1 < parts.size(); i += 2)
    filters << parts[i] + QStringLiteral(" (") + QString(parts[i + 1]).replace(QLatin1Char(';'), QLatin1Char(' ')) +
                   QLatin1Char(')');
  return filters.join(QStringLiteral(";;"));
}

QPushButton* Button(const char* caption, const char* name) {
  auto* button = new QPushButton(QString::fromUtf8(caption));
  button->setObjectName(QLatin1String(name));
  return button;
}

}  // namespace

TFormFtpUpFile::TFormFtpUpFile(FtpPanelHooks hooks, app::ui::UserDialogs& dialogs, QWidget* parent)
    : QWidget(parent), hooks_(std::move(hooks)), dialogs_(dialogs) {
  setObjectName(QStringLiteral("FormFtpUpFile"));
  FtpUpFileEvents events;
  // Each event runs on the engine's worker thread, so it only posts a lambda to this widget's
  // thread, where labels and the bar are touched.
  events.connection = [this](bool connected) {
    QMetaObject::invokeMethod(this, [this, connected] {
      status_->setText(connected ? QStringLiteral("连接成功") : QStringLiteral("连接失败"));
    }, Qt::QueuedConnection);
  };
  events.progress_begin = [this](std::int64_t total) {
    QMetaObject::invokeMethod(this, [this, total] {
      // A total of 0 keeps the maximum the panel already set. The bar counts KiB so large files
      // fit in int; 5,242,880 bytes gives a maximum of 5120.
      if (total != 0) progress_max_ = total;
      progress_->setMaximum(static_cast<int>(progress_max_ / 1024));
    }, Qt::QueuedConnection);
  };
  events.progress_work = [this](std::int64_t done) {
    QMetaObject::invokeMethod(this, [this, done] {
      progress_->setValue(static_cast<int>(done / 1024));
      progress_text_->setText(Q(ProgressText(progress_max_, done)));
    }, Qt::QueuedConnection);
  };
  events.finished = [this](const FtpOutcome& outcome) {
    QMetaObject::invokeMethod(this, [this, outcome] { OnFinished(outcome); }, Qt::QueuedConnection);
  };
  // The engine gets the account hook itself, so each operation reads the account current at its
  // start.
  engine_ = std::make_unique<TFtpUpFile>(hooks_.account, std::move(events));
  Build();
}

// Resetting the engine first joins its worker while the labels and bar its events use still exist.
TFormFtpUpFile::~TFormFtpUpFile() { engine_.reset(); }

void TFormFtpUpFile::Build() {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(4, 4, 4, 4);
  auto* top = new QHBoxLayout;
  auto* title = new QLabel(QStringLiteral("我的网络音乐硬盘"));
  title->setObjectName(QStringLiteral("panelTitle"));
  status_ = new QLabel(QStringLiteral("未连接"));
  status_->setObjectName(QStringLiteral("connectionStatus"));
  top->addWidget(title);
  top->addWidget(status_);
  top->addStretch(1);
  QPushButton* close = Button("关闭", "closeButton");
  connect(close, &QPushButton::clicked, this, [this] { ShowUploadPanel(false); });
  top->addWidget(close);
  layout->addLayout(top);

  auto* commands = new QHBoxLayout;
  // Each command button is paired with the member its click calls.
  const std::pair<QPushButton*, void (TFormFtpUpFile::*)()> buttons[] = {
      {Button("刷新文件列表", "refreshButton"), &TFormFtpUpFile::Refresh},
      {Button("上传我的歌曲", "uploadButton"), &TFormFtpUpFile::Upload},
      {Button("下载所选择的文件", "downloadButton"), &TFormFtpUpFile::Download},
      {Button("修改所选择的文件名", "renameButton"), &TFormFtpUpFile::Rename},
      {Button("删除所选择的文件", "deleteButton"), &TFormFtpUpFile::Delete}};
  for (const auto& [button, command] : buttons) {
    connect(button, &QPushButton::clicked, this, command);
    commands->addWidget(button);
  }
  QPushButton* home = Button("打开我的个人翻唱主页", "songPageButton");
  connect(home, &QPushButton::clicked, this, [this] {
    if (hooks_.open_song_page) hooks_.open_song_page();
  });
  commands->addWidget(home);
  commands->addStretch(1);
  layout->addLayout(commands);

  list_ = new QTreeWidget;
  list_->setObjectName(QStringLiteral("DtFileListShow"));
  list_->setRootIsDecorated(false);
  list_->setHeaderLabels({QStringLiteral("  文件名字(可上传小于6M的音乐文件)"), QStringLiteral("  文件大小"),
                          QStringLiteral("  修改日期"), QStringLiteral("文件实际大小(数字)")});
  list_->setColumnHidden(kBytesColumn, true);
  list_->header()->resizeSection(0, 320);
  // Selecting a row shows its listening address.
  connect(list_, &QTreeWidget::itemSelectionChanged, this, &TFormFtpUpFile::ShowListeningAddress);
  layout->addWidget(list_, 1);

  auto* labels = new QHBoxLayout;
  count_ = new QLabel(QStringLiteral("文件：0"));
  count_->setObjectName(QStringLiteral("countLabel"));
  total_ = new QLabel(QStringLiteral("总共：%1 M").arg(kQuotaMegabytes));
  total_->setObjectName(QStringLiteral("totalLabel"));
  free_ = new QLabel;
  free_->setObjectName(QStringLiteral("freeLabel"));
  listen_ = new QLabel(QStringLiteral("收听地址："));
  listen_->setObjectName(QStringLiteral("listenLabel"));
  listen_->setTextInteractionFlags(Qt::TextSelectableByMouse);
  for (QLabel* label : {count_, total_, free_, listen_}) labels->addWidget(label);
  labels->addStretch(1);
  layout->addLayout(labels);

  progress_panel_ = new QWidget;
  progress_panel_->setObjectName(QStringLiteral("progressPanel"));
  auto* progress_layout = new QHBoxLayout(progress_panel_);
  progress_layout->setContentsMargins(0, 0, 0, 0);
  progress_ = new QProgressBar;
  progress_->setObjectName(QStringLiteral("progressBar"));
  progress_text_ = new QLabel;
  progress_text_->setObjectName(QStringLiteral("progressText"));
  QPushButton* cancel = Button("取消", "cancelButton");
  connect(cancel, &QPushButton::clicked, this, &TFormFtpUpFile::Cancel);
  progress_layout->addWidget(progress_, 1);
  progress_layout->addWidget(progress_text_);
  progress_layout->addWidget(cancel);
  // The progress row is shown only by UploadFile and DownloadTo, and OnFinished hides it again.
  progress_panel_->hide();
  layout->addWidget(progress_panel_);
  // Fills the count and free-space labels while the list is still empty.
  UpdateLabels();
}

void TFormFtpUpFile::ShowUploadPanel(bool show) {
  // The panel sits in the main window's panel under the pages, which shows with it.
  if (parentWidget()) parentWidget()->setVisible(show);
  setVisible(show);
  // Only the first show lists the space; later shows keep the rows until the user refreshes. A
  // refresh refused as busy here is not retried on a later show.
  if (show && !refreshed_once_) {
    refreshed_once_ = true;
    Refresh();
  }
}

void TFormFtpUpFile::Message(const QString& text, const QString& caption, MessageIcon icon) {
  dialogs_.ShowMessage(this, text, caption, icon);
}

bool TFormFtpUpFile::RefuseWhenBusy() {
  // Checked here so the user gets a message, whereas the engine's Start* would refuse silently.
  if (!engine_->Busy()) return false;
  Message(QStringLiteral("正在上传或下载文件,请稍后!"), QStringLiteral("稍后"), MessageIcon::kInformation);
  return true;
}

bool TFormFtpUpFile::Refused(const std::optional<Refusal>& refusal) {
  if (!refusal) return false;
  // error_icon picks the error icon; otherwise a warning is shown.
  Message(Q(refusal->text), Q(refusal->caption), refusal->error_icon ? MessageIcon::kError : MessageIcon::kWarning);
  return true;
}

void TFormFtpUpFile::Refresh() {
  if (RefuseWhenBusy()) return;
  // List and status are cleared at once, and the rows come back through OnFinished.
  list_->clear();
  status_->setText(QStringLiteral("未连接"));
  // The folder is set again before each refresh and upload because the account may have changed; a
  // missing hook gives an empty folder.
  engine_->SetFolder(hooks_.own_account ? hooks_.own_account() : std::string());
  engine_->StartRefresh();
}

void TFormFtpUpFile::Upload() {
  // CheckSpace with 0 extra bytes tests whether any room is left before the file dialog opens.
  if (RefuseWhenBusy() || Refused(CheckSpace(engine_->UsedBytes(), 0))) return;
  const QString path = QFileDialog::getOpenFileName(this, QString(), QString(), QtFilter(kUploadFilter));
  if (!path.isEmpty()) UploadFile(path);
}

void TFormFtpUpFile::UploadFile(const QString& path) {
  if (RefuseWhenBusy()) return;
  const QFileInfo file(path);
  const UploadCandidate candidate{S(file.fileName()), file.size()};
  const std::vector<std::string> listed = engine_->Names();
  if (radio_.mode != 0) {
    // From the radio pages: a song already in the space is registered at once.
    for (const std::string& name : listed) {
      // Names are compared without case, so "Song.MP3" matches a listed "song.mp3". The save page
      // is pinged with the listed spelling, and radio_ is cleared.
      if (Q(name).toLower() != file.fileName().toLower()) continue;
      Message(QStringLiteral("文件名已存在,不用再上传!"), QStringLiteral("文件存在"), MessageIcon::kInformation);
      if (hooks_.ping_site) hooks_.ping_site(RadioSavePath(radio_, name, candidate.size));
      radio_ = {};
      return;
    }
  }
  // A refusal from CheckUpload is shown and ends the request here, leaving radio_ as it was.
  if (Refused(CheckUpload(candidate, engine_->UsedBytes(), listed, hooks_.is_blocked_name))) return;
  TFormSelUpType type(file.fileName(), this);
  // The dialog is modal. Its song type and lyric are read once it closes and kept in pending_
  // until OnFinished handles this upload.
  type.exec();
  pending_.song_type = type.SongType();
  pending_.lyric = PrepareLyric(S(type.Lyric()));
  pending_.radio = radio_;
  // radio_ moves into pending_ and is cleared, so a later upload from the plain button is not
  // registered with the radio page.
  radio_ = {};
  // Preset so the bar has a maximum even when the engine reports a total of 0.
  progress_max_ = candidate.size;
  progress_->setValue(0);
  progress_text_->clear();
  progress_panel_->show();
  engine_->SetFolder(hooks_.own_account ? hooks_.own_account() : std::string());
  engine_->StartUpload(std::filesystem::path(S(path)));
}

int TFormFtpUpFile::SelectedRow() const {
  const QList<QTreeWidgetItem*> selected = list_->selectedItems();
  // Gives the index of the first selected row, or -1 when nothing is selected.
  return selected.isEmpty() ? -1 : list_->indexOfTopLevelItem(selected.front());
}

void TFormFtpUpFile::Download() {
  if (RefuseWhenBusy()) return;
  if (SelectedRow() < 0) {
    Message(QStringLiteral("请选择一个文件进行下载!"), QStringLiteral("选择文件"), MessageIcon::kInformation);
    return;
  }
  const QString name = list_->topLevelItem(SelectedRow())->text(0);
  // The overwrite question is left to DownloadTo, because the file name may still gain an
  // extension there.
  const QString target = QFileDialog::getSaveFileName(this, QString(), QDir::home().filePath(name),
                                                      QtFilter(kSaveFilter), nullptr,
                                                      QFileDialog::DontConfirmOverwrite);
  if (!target.isEmpty()) DownloadTo(target);
}

void TFormFtpUpFile::DownloadTo(const QString& chosen) {
  if (RefuseWhenBusy() || SelectedRow() < 0) return;
  const QTreeWidgetItem* row = list_->topLevelItem(SelectedRow());
  const QString name = row->text(0);
  QString target = chosen;
  const QString extension = QFileInfo(name).suffix();
  // Appends the remote extension when the chosen name lacks it, ignoring case. For song.mp3, "a"
  // becomes "a.mp3" while "a.MP3" stays as it is.
  if (QFileInfo(target).suffix().compare(extension, Qt::CaseInsensitive) != 0 && !extension.isEmpty())
    target += QLatin1Char('.') + extension;
  if (QFileInfo::exists(target)) {
    if (!dialogs_.Ask(this, QStringLiteral("文件已存在,是否覆盖?\r\n\r\n文件名:") + target, QStringLiteral("覆盖文件")))
      return;
    // The old file is removed only after the user agrees; declining ends before anything starts.
    QFile::remove(target);
  }
  // The exact size from the hidden column becomes the bar's maximum, and the engine raises
  // progress_begin with the same value.
  progress_max_ = row->text(kBytesColumn).toLongLong();
  progress_->setMaximum(static_cast<int>(progress_max_ / 1024));
  progress_->setValue(0);
  progress_text_->clear();
  progress_panel_->show();
  engine_->StartDownload(S(name), progress_max_, std::filesystem::path(S(target)));
}

void TFormFtpUpFile::Rename() {
  if (RefuseWhenBusy()) return;
  if (SelectedRow() < 0) {
    Message(QStringLiteral("请选择一个文件进行修改!"), QStringLiteral("选择文件"), MessageIcon::kInformation);
    return;
  }
  const QString old_name = list_->topLevelItem(SelectedRow())->text(0);
  const std::optional<QString> answer = dialogs_.InputText(
      this, QStringLiteral("修改文件名"),
      QStringLiteral("请输入您要修改的新文件名(原文件名为: ") + QFileInfo(old_name).completeBaseName() +
          QStringLiteral(" ):"),
      QString());
  // Cancel or an empty answer leaves the file as it is.
  if (!answer || answer->isEmpty()) return;
  // CompletedNewName forms the full new name from the old name and the typed text, and CheckRename
  // then judges that result.
  const std::string new_name = CompletedNewName(S(old_name), S(*answer));
  if (Refused(CheckRename(S(old_name), new_name, hooks_.is_blocked_name))) return;
  engine_->StartRename(S(old_name), new_name);
}

void TFormFtpUpFile::Delete() {
  if (RefuseWhenBusy()) return;
  if (SelectedRow() < 0) {
    Message(QStringLiteral("请选择一个文件进行删除!"), QStringLiteral("选择文件"), MessageIcon::kInformation);
    return;
  }
  const QString name = list_->topLevelItem(SelectedRow())->text(0);
  // Nothing is deleted unless the user confirms.
  if (!dialogs_.Ask(this, QStringLiteral("您是否要删除:") + name + QStringLiteral(" ?"), QStringLiteral("确认删除")))
    return;
  engine_->StartDelete(S(name));
}

void TFormFtpUpFile::Cancel() { engine_->Cancel(); }

void TFormFtpUpFile::SelectRadioUpload(const QString& query, int mode) {
  // radio_ holds the save page's values until the upload is handed off or given up.
  radio_ = RadioUploadFromQuery(S(query), mode);
  // Read before ShowUploadPanel, which sets refreshed_once_.
  const bool first_show = !refreshed_once_;
  ShowUploadPanel(true);
  // The panel's first show lists the space: the file is chosen once the list
  // (and with it the used space and the names already there) is in.
  radio_waits_for_listing_ = first_show && engine_->Busy();
  // Otherwise the file dialog opens now. When waiting, OnFinished's refresh branch calls
  // ChooseRadioFile instead.
  if (!radio_waits_for_listing_) ChooseRadioFile();
}

void TFormFtpUpFile::ChooseRadioFile() {
  // Every way out without an upload clears radio_, so a later upload is not taken for a radio one.
  if (RefuseWhenBusy() || Refused(CheckSpace(engine_->UsedBytes(), 0))) {
    radio_ = {};
    return;
  }
  const QString path = QFileDialog::getOpenFileName(this, QString(), QString(), QtFilter(kUploadFilter));
  if (path.isEmpty()) {
    radio_ = {};
    return;
  }
  UploadFile(path);
}

void TFormFtpUpFile::OnFinished(const FtpOutcome& outcome) {
  const QString connect_failed_change =
      QStringLiteral("连接服务器失败,无法修改您所选的文件,请重试或确定您的网络是否正常!");
  // Hidden after every operation, not only transfers.
  progress_panel_->hide();
  const bool done = outcome.result == FtpResult::kDone;
  switch (outcome.operation) {
    case FtpOperation::kRefresh:
      // Redrawn even on failure, when the engine's rows are empty.
      ShowRows();
      if (!done) {
        Message(QStringLiteral("连接服务器失败,无法获取您的上传目录下的翻唱音乐文件,请重新\"刷新\"!"),
                QStringLiteral("连接失败"), MessageIcon::kWarning);
      } else if (list_->topLevelItemCount() == 0) {
        Message(QStringLiteral("文件刷新完成,但您还没有上传翻唱歌曲!"), QStringLiteral("刷新成功"),
                MessageIcon::kInformation);
      }
      // std::exchange reads and clears the wait, so only the refresh that was awaited continues
      // the radio request; a failed listing drops it.
      if (std::exchange(radio_waits_for_listing_, false)) {
        if (done) {
          ChooseRadioFile();
        } else {
          radio_ = {};
        }
      }
      break;
    case FtpOperation::kUpload:
      // A connection failure and a failed transfer get different messages.
      if (outcome.result == FtpResult::kConnectFailed) {
        Message(QStringLiteral("连接服务器失败,无法上传文件,请重试或确定您的网络是否正常!"),
                QStringLiteral("连接失败"), MessageIcon::kWarning);
      } else if (!done) {
        Message(QStringLiteral("上传文件失败!"), QStringLiteral("上传失败"), MessageIcon::kWarning);
      } else {
        ShowRows();
        // The record and the site ping use the song type, lyric and radio values saved when this
        // upload began.
        if (hooks_.send_to_server)
          hooks_.send_to_server(SongUploadedRecord(outcome.name, outcome.size, hooks_.own_account(),
                                                   hooks_.own_nick ? hooks_.own_nick() : std::string(),
                                                   pending_.song_type, pending_.lyric));
        if (pending_.radio.mode != 0 && hooks_.ping_site)
          hooks_.ping_site(RadioSavePath(pending_.radio, outcome.name, outcome.size));
        Message(QStringLiteral("音乐上传到您的网络空间成功!\r\n\r\n文件名字:") + Q(outcome.local.string()) +
                    QStringLiteral("\r\n文件大小:") + QString::number(outcome.size),
                QStringLiteral("上传成功"), MessageIcon::kInformation);
      }
      // Cleared after every upload outcome, so the next upload starts from fresh dialog choices.
      pending_ = {};
      break;
    // A download leaves the rows unchanged, so the list is not redrawn.
    case FtpOperation::kDownload:
      if (outcome.result == FtpResult::kConnectFailed)
        Message(connect_failed_change, QStringLiteral("连接失败"), MessageIcon::kWarning);
      else if (done)
        Message(QStringLiteral("下载文件成功,文件名: ") + Q(outcome.local.string()) + QStringLiteral(" !"),
                QStringLiteral("下载成功"), MessageIcon::kInformation);
      else
        Message(QStringLiteral("下载文件失败!"), QStringLiteral("下载失败"), MessageIcon::kWarning);
      break;
    case FtpOperation::kRename:
      if (outcome.result == FtpResult::kConnectFailed) {
        Message(connect_failed_change, QStringLiteral("连接失败"), MessageIcon::kWarning);
      } else if (!done) {
        Message(QStringLiteral("修改文件名失败,请重试或确定您的网络是否正常!"), QStringLiteral("修改失败"),
                MessageIcon::kWarning);
      } else {
        ShowRows();
        Message(QStringLiteral("修改文件成功!"), QStringLiteral("成功"), MessageIcon::kInformation);
      }
      break;
    case FtpOperation::kDelete:
      if (outcome.result == FtpResult::kConnectFailed) {
        Message(QStringLiteral("连接服务器失败,无法删除您所选的文件,请重试或确定您的网络是否正常!"),
                QStringLiteral("连接失败"), MessageIcon::kWarning);
      } else if (!done) {
        Message(QStringLiteral("删除文件失败,请重试或确定您的网络是否正常!"), QStringLiteral("删除失败"),
                MessageIcon::kWarning);
      } else {
        ShowRows();
        Message(QStringLiteral("删除文件成功!"), QStringLiteral("成功"), MessageIcon::kInformation);
      }
      break;
  }
  // Runs after every outcome; the free space comes from the engine's rows, which the operation has
  // already updated.
  UpdateLabels();
  // The operation and result are sent as the ints of their enum values.
  emit OperationFinished(static_cast<int>(outcome.operation), static_cast<int>(outcome.result));
}

void TFormFtpUpFile::ShowRows() {
  list_->clear();
  // Rebuilds from a copy of the engine's rows; the fourth column carries the exact byte count for
  // DownloadTo.
  for (const FtpRow& row : engine_->Rows()) {
    auto* item = new QTreeWidgetItem(
        {Q(row.name), Q(SizeColumnText(row.size)), Q(row.date), QString::number(row.size)});
    list_->addTopLevelItem(item);
  }
}

void TFormFtpUpFile::UpdateLabels() {
  count_->setText(QStringLiteral("文件：") + QString::number(list_->topLevelItemCount()));
  free_->setText(QStringLiteral("剩余：") + Q(FreeSpaceText(engine_->UsedBytes())));
}

void TFormFtpUpFile::ShowListeningAddress() {
  const int row = SelectedRow();
  // Clearing the selection leaves the last address shown.
  if (row < 0) return;
  const std::string name = S(list_->topLevelItem(row)->text(0));
  listen_->setText(QStringLiteral("收听地址：") +
                   Q(ListeningAddress(ListeningHost(), hooks_.own_account ? hooks_.own_account() : "", name)));
}

}  // namespace corvane::upload::ui
