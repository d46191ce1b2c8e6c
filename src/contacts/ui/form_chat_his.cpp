/*
 * Shows one friend's chat history one page at a time, read and changed through a THistoryStore
 * built afresh from the context for the selected friend. A click on a user node (or SelectUser)
 * sets friend_, and once the window has been shown LoadFriend opens the last page. LoadPage is the
 * one place that moves current_ after a load, and UpdateButtons then enables the actions from
 * page_count_ and current_. Every command is a QAction found by object name, most with a mirrored
 * button, and a single window is kept in the_viewer.
 */
#include "contacts/ui/form_chat_his.h"

#include <QAction>
#include <QBoxLayout>
#include <QFile>
#include <QFileInfo>
#include <QFormLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSplitter>
#include <QTextBrowser>
#include <QTextCursor>
#include <QTreeWidget>
#include <mutex>

#include "app/ui/form_corvane_msg.h"
#include "app/ui/user_dialogs.h"
#include "contacts/rich_text.h"
#include "contacts/tree_items.h"
#include "contacts/ui/chat_file_dialogs.h"
#include "contacts/ui/rich_text_bridge.h"

namespace corvane::contacts::ui {
namespace {

// Stores the account on user nodes only; group nodes carry none, which is how OnNodeClicked tells
// them apart.
constexpr int kUserRole = Qt::UserRole + 1;
// The one open viewer; QPointer turns null when the window is deleted on close, so the next Open
// builds a new one.
QPointer<TFormChatHis> the_viewer;

QString Q(const std::string& text) { return QString::fromStdString(text); }

}  // namespace

TFormChatHis::TFormChatHis(HistoryViewerContext context, QWidget* parent)
    : QWidget(parent, Qt::Window), context_(std::move(context)) {
  setAttribute(Qt::WA_DeleteOnClose);
  setWindowTitle(QStringLiteral("查看聊天记录"));
  resize(720, 480);
  BuildControls();
  FillFriendTree();
  UpdateButtons();
}

TFormChatHis* TFormChatHis::Open(const HistoryViewerContext& context,
                                 const std::optional<std::string>& user_name) {
  // An open viewer keeps its own context and current friend; the arguments are ignored.
  if (the_viewer) {
    the_viewer->show();
    the_viewer->raise();
    the_viewer->activateWindow();
    return the_viewer;
  }
  the_viewer = new TFormChatHis(context);
  // Selecting before show only records the friend; showEvent loads the pages on the first show.
  if (user_name) the_viewer->SelectUser(*user_name);
  the_viewer->show();
  return the_viewer;
}

// Finds the action by the object name given in BuildControls; buttons are named with a btn_ prefix
// and are not QActions, so they never match.
QAction* TFormChatHis::Action(const QString& name) const { return findChild<QAction*>(name); }

void TFormChatHis::BuildControls() {
  auto* split = new QSplitter(this);
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(4, 4, 4, 4);
  outer->addWidget(split);

  tree_ = new QTreeWidget(split);
  tree_->header()->hide();
  connect(tree_, &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem* item) { OnNodeClicked(item); });

  auto* right = new QWidget(split);
  auto* layout = new QVBoxLayout(right);
  auto* fields = new QFormLayout;
  nick_field_ = new QLineEdit(right);
  nick_field_->setReadOnly(true);
  account_field_ = new QLineEdit(right);
  account_field_->setReadOnly(true);
  fields->addRow(QStringLiteral("好友昵称："), nick_field_);
  fields->addRow(QStringLiteral("好友帐号："), account_field_);
  layout->addLayout(fields);
  view_ = new QTextBrowser(right);
  view_->setOpenLinks(false);
  layout->addWidget(view_, 1);

  auto* nav = new QHBoxLayout;
  file_label_ = new QLabel(right);
  nav->addWidget(file_label_);
  goto_field_ = new QLineEdit(right);
  goto_field_->setMaximumWidth(60);
  connect(goto_field_, &QLineEdit::returnPressed, this, &TFormChatHis::GoTo);
  nav->addWidget(new QLabel(QStringLiteral("跳到第"), right));
  nav->addWidget(goto_field_);
  nav->addWidget(new QLabel(QStringLiteral("页"), right));
  layout->addLayout(nav);
  auto* buttons = new QHBoxLayout;
  auto* more = new QHBoxLayout;
  layout->addLayout(buttons);
  layout->addLayout(more);
  split->setStretchFactor(1, 1);

  // Each command is a window action, so its shortcut works anywhere in the window, and when a row
  // is given it also gets a button that triggers it and copies its enabled state whenever the
  // action changes; a null row gives a shortcut-only action.
  const auto add = [this](QBoxLayout* row, const char* name, const QString& caption, const QKeySequence& key,
                          auto slot) {
    auto* action = new QAction(caption, this);
    action->setObjectName(QLatin1String(name));
    if (!key.isEmpty()) action->setShortcut(key);
    connect(action, &QAction::triggered, this, slot);
    addAction(action);
    if (row) {
      auto* button = new QPushButton(caption, this);
      button->setObjectName(QStringLiteral("btn_") + QLatin1String(name));
      connect(button, &QPushButton::clicked, action, &QAction::trigger);
      connect(action, &QAction::changed, button, [button, action] { button->setEnabled(action->isEnabled()); });
      row->addWidget(button);
    }
  };
  add(nav, "actGoTo", QStringLiteral("确定"), QKeySequence(), [this] { GoTo(); });
  add(buttons, "actFirst", QStringLiteral("首页"), QKeySequence(), [this] { LoadPage(0); });
  add(buttons, "actPrior", QStringLiteral("前一页"), QKeySequence(), [this] { LoadPage(current_ - 1); });
  add(buttons, "actNext", QStringLiteral("后一页"), QKeySequence(), [this] { LoadPage(current_ + 1); });
  add(buttons, "actLast", QStringLiteral("末页"), QKeySequence(), [this] { LoadPage(page_count_ - 1); });
  add(buttons, "actRefresh", QStringLiteral("刷新"), QKeySequence(Qt::Key_F5), [this] { LoadPage(current_); });
  add(buttons, "actDelete", QStringLiteral("删除"), QKeySequence(QKeySequence::Delete), [this] { DeleteSelection(); });
  add(more, "actDelPage", QStringLiteral("删除此用户的此页记录"), QKeySequence(), [this] { DeletePage(true); });
  add(more, "actDelAll", QStringLiteral("删除此用户的全部历史记录"), QKeySequence(), [this] { DeleteAll(); });
  add(more, "actExportPage", QStringLiteral("导出该页记录"), QKeySequence(QStringLiteral("Ctrl+E")),
      [this] { ExportPage(); });
  add(more, "actExportAll", QStringLiteral("导出所有记录"), QKeySequence(QStringLiteral("Ctrl+Alt+S")),
      [this] { ExportAll(); });
  add(more, "actBackupPage", QStringLiteral("备份此页记录"), QKeySequence(), [this] { BackupPage(); });
  add(more, "actBackupAll", QStringLiteral("备份全部记录"), QKeySequence(), [this] { BackupAll(); });
  add(more, "actImport", QStringLiteral("导入历史记录"), QKeySequence(), [this] { Import(); });
  // Copy and select all are shortcut-only, and UpdateButtons never disables them.
  add(nullptr, "actCopy", QStringLiteral("复制"), QKeySequence(QStringLiteral("Ctrl+C")), [this] { view_->copy(); });
  add(nullptr, "actSelectAll", QStringLiteral("全选"), QKeySequence(QStringLiteral("Ctrl+A")),
      [this] { view_->selectAll(); });
  add(buttons, "actExit", QStringLiteral("退出"), QKeySequence(QStringLiteral("Ctrl+Q")), [this] { close(); });
}

void TFormChatHis::FillFriendTree() {
  tree_->clear();
  std::vector<TreeGroupItem> items;
  {
    // The lock covers only building the snapshot; the Qt items are made from the copy after it is
    // released.
    std::lock_guard guard(context_.groups->Lock());
    items = FillTree(*context_.groups, false);
  }
  for (const TreeGroupItem& group : items) {
    auto* node = new QTreeWidgetItem(tree_, {Q(group.caption)});
    for (const TreeUserItem& user : group.users) {
      auto* child = new QTreeWidgetItem(node, {Q(user.caption)});
      child->setData(0, kUserRole, Q(user.user_name));
    }
    node->setExpanded(false);
  }
}

void TFormChatHis::OnNodeClicked(QTreeWidgetItem* item) {
  if (!item) return;
  const QString user = item->data(0, kUserRole).toString();
  // A group node: the click only toggles it open or closed.
  if (user.isEmpty()) {
    item->setExpanded(!item->isExpanded());
    return;
  }
  friend_ = user.toStdString();
  std::string nick;
  {
    std::lock_guard guard(context_.groups->Lock());
    // An account no longer in the groups leaves the nickname field empty.
    if (const TAUser* found = context_.groups->FindUser(friend_)) nick = found->NickName;
  }
  nick_field_->setText(Q(nick));
  account_field_->setText(user);
  // Before the first show nothing is read; showEvent calls LoadFriend then.
  if (shown_) LoadFriend();
}

bool TFormChatHis::SelectUser(const std::string& user_name) {
  for (int g = 0; g < tree_->topLevelItemCount(); ++g) {
    QTreeWidgetItem* group = tree_->topLevelItem(g);
    for (int u = 0; u < group->childCount(); ++u) {
      QTreeWidgetItem* node = group->child(u);
      if (node->data(0, kUserRole).toString().toStdString() != user_name) continue;
      group->setExpanded(true);
      tree_->setCurrentItem(node);
      OnNodeClicked(node);
      return true;
    }
  }
  return false;
}

std::optional<THistoryStore> TFormChatHis::Store() const {
  // No friend selected means no store, which every command checks before acting.
  if (friend_.empty()) return std::nullopt;
  return THistoryStore(context_.history_folder, context_.own_account, friend_);
}

void TFormChatHis::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // Loading happens once, on the first show; later shows, such as Open raising the window, keep
  // the current page.
  if (shown_) return;
  shown_ = true;
  if (!friend_.empty()) LoadFriend();
}

void TFormChatHis::LoadFriend() {
  view_->clear();
  const std::optional<THistoryStore> store = Store();
  page_count_ = store ? store->PageCount() : 0;
  // Opens on the last page: with 3 pages current_ becomes 2 and the label reads 文件:3/3; with none
  // it is 0 and the label reads 0/0.
  current_ = std::max(0, page_count_ - 1);
  if (page_count_ > 0) {
    LoadPage(current_);
    return;
  }
  file_label_->setText(QStringLiteral("文件:0/0"));
  goto_field_->clear();
  UpdateButtons();
}

void TFormChatHis::LoadPage(int page) {
  const std::optional<THistoryStore> store = Store();
  // Out-of-range pages are dropped, so Prior on the first page or Next on the last does nothing.
  if (!store || page < 0 || page >= page_count_) return;
  current_ = page;
  file_label_->setText(QStringLiteral("文件:%1/%2").arg(page + 1).arg(page_count_));
  goto_field_->setText(QString::number(page + 1));
  // The whole window is disabled while the page is read and converted, so no action runs on a
  // half-filled view.
  setEnabled(false);
  view_->clear();
  // Another account's page reads as nothing.
  AppendRich(*view_->document(), ReadRtf(store->Read(page).value_or(std::string())));
  setEnabled(true);
  view_->moveCursor(QTextCursor::End);
  UpdateButtons();
}

void TFormChatHis::UpdateButtons() {
  // With one page First and Last work but Prior and Next stay off; Import needs only a selected
  // friend, so pages can be brought in when none exist.
  const bool any = page_count_ >= 1;
  const bool several = page_count_ >= 2;
  Action(QStringLiteral("actFirst"))->setEnabled(any);
  Action(QStringLiteral("actLast"))->setEnabled(any);
  Action(QStringLiteral("actPrior"))->setEnabled(several && current_ > 0);
  Action(QStringLiteral("actNext"))->setEnabled(several && current_ < page_count_ - 1);
  for (const char* name : {"actDelete", "actDelPage", "actDelAll", "actExportAll", "actBackupPage",
                           "actBackupAll", "actRefresh"})
    Action(QLatin1String(name))->setEnabled(any);
  Action(QStringLiteral("actImport"))->setEnabled(!friend_.empty());
}

void TFormChatHis::GoTo() {
  bool ok = false;
  // The field is 1-based: typing 3 with 5 pages while on page 1 loads index 2; non-numbers clear
  // the field, while out-of-range numbers or the current page are ignored and left as typed.
  const int page = goto_field_->text().trimmed().toInt(&ok);
  if (!ok) {
    goto_field_->clear();
    return;
  }
  if (page >= 1 && page <= page_count_ && page - 1 != current_) LoadPage(page - 1);
}

void TFormChatHis::DeleteSelection() {
  const std::optional<THistoryStore> store = Store();
  if (!store || !view_->textCursor().hasSelection()) return;
  if (!context_.dialogs->Ask(this, QStringLiteral("您是否要删除历史聊天记录??"), QStringLiteral("删除提醒"))) return;
  // The cut is applied to the shown document, then what remains is converted back and written over
  // the current page; an empty remainder deletes the page without asking a second time.
  view_->textCursor().removeSelectedText();
  const RichDocument rest = RichFromDocument(*view_->document());
  if (!rest.Empty()) store->Write(current_, WriteRtf(rest));
  else DeletePage(false);
}

void TFormChatHis::DeletePage(bool ask) {
  const std::optional<THistoryStore> store = Store();
  if (!store || page_count_ == 0) return;
  if (ask && !context_.dialogs->Ask(
                 this, QStringLiteral("您是否要删除此页历史聊天记录?\n注：此删除将使历史记录无法恢复!"),
                 QStringLiteral("删除提醒")))
    return;
  view_->clear();
  if (!store->DeletePage(current_)) {
    // On failure the cleared view is refilled from the unchanged page.
    LoadPage(current_);
    return;
  }
  if (page_count_ < 2) {
    // The only page is gone; LoadFriend re-reads the count and shows the empty state.
    LoadFriend();
    return;
  }
  // Otherwise the count drops by one and the same index is loaded, except after deleting the last
  // page: with 4 pages, deleting index 3 loads index 2, while deleting index 1 loads index 1
  // again.
  const bool was_last = current_ == page_count_ - 1;
  --page_count_;
  LoadPage(was_last ? current_ - 1 : current_);
}

void TFormChatHis::DeleteAll() {
  const std::optional<THistoryStore> store = Store();
  if (!store) return;
  if (!context_.dialogs->Ask(this, QStringLiteral("您是否要删除全部历史聊天记录?\n注：此删除将使历史记录无法恢复!"),
                             QStringLiteral("删除提醒")))
    return;
  store->DeleteAll();
  // The count is re-read from the store rather than assumed to be zero.
  LoadFriend();
}

void TFormChatHis::ExportPage() {
  if (friend_.empty() || view_->document()->isEmpty()) return;
  const QString file = context_.files->SaveFile(this, Q(friend_) + QStringLiteral(".rtf"), RtfTxtFilter(),
                                                QStringLiteral("rtf"));
  if (file.isEmpty()) return;
  const RichDocument shown = RichFromDocument(*view_->document());
  // A .txt name, in any letter case, saves the shown page as plain text; any other name saves RTF.
  const std::string bytes =
      file.endsWith(QStringLiteral(".txt"), Qt::CaseInsensitive) ? shown.PlainText() : WriteRtf(shown);
  QFile out(file);
  // A failed open or a short write returns without any notice.
  if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
      out.write(bytes.data(), static_cast<qint64>(bytes.size())) != static_cast<qint64>(bytes.size()))
    return;
  Notice(QStringLiteral("该页记录已导出成功"));
}

void TFormChatHis::ExportAll() {
  const std::optional<THistoryStore> store = Store();
  if (!store || page_count_ < 1) return;
  const QString file = context_.files->SaveFile(this, Q(friend_) + QStringLiteral("所有记录0.rtf"), RtfTxtFilter(),
                                                QStringLiteral("rtf"));
  if (file.isEmpty()) return;
  const QFileInfo chosen(file);
  // Only the chosen folder and suffix are passed on: /out/x.txt gives /out and .txt, and a name
  // without a suffix gives an empty extension.
  const QString extension = chosen.suffix().isEmpty() ? QString() : QStringLiteral(".") + chosen.suffix();
  store->ExportAll(chosen.absolutePath().toStdString(), extension.toStdString());
  // The count shown is page_count_, not a figure returned by the store.
  Notice(QStringLiteral("全部记录已导出成功，共导出 %1 个文件!").arg(page_count_));
}

void TFormChatHis::BackupPage() {
  const std::optional<THistoryStore> store = Store();
  if (!store || page_count_ < 1) return;
  const QString file =
      context_.files->SaveFile(this, QStringLiteral("备份文件.hvk"), HistoryFileFilter(), QStringLiteral("hvk"));
  if (file.isEmpty()) return;
  // Writes only the current page to the chosen file; the result picks the success or failure
  // notice.
  if (store->BackupPage(current_, file.toStdString()))
    Notice(QStringLiteral("该页记录已备份成功,新文件名为: ") + file + QStringLiteral("\n\n") +
           QStringLiteral("注意：要打开此文件只能用Corvane查看聊天记录的方式打开!"));
  else
    Notice(QStringLiteral("该页记录已备份失败!"));
}

void TFormChatHis::BackupAll() {
  const std::optional<THistoryStore> store = Store();
  if (!store || page_count_ < 1) return;
  const QString file =
      context_.files->SaveFile(this, QStringLiteral("备份文件.hvk"), HistoryFileFilter(), QStringLiteral("hvk"));
  if (file.isEmpty()) return;
  // Only the folder of the chosen file is used, and the count shown is the number of pages the
  // store reports as copied.
  const QString folder = QFileInfo(file).absolutePath();
  const int copied = store->BackupAll(folder.toStdString());
  Notice(QStringLiteral("共成功导出记录页数: %1 页,文件夹路径为: ").arg(copied) + folder + QStringLiteral("\n\n") +
         QStringLiteral("注意：要打开此些文件只能用Corvane查看聊天记录的方式打开!"));
}

void TFormChatHis::Import() {
  const std::optional<THistoryStore> store = Store();
  if (!store) return;
  const QStringList files = context_.files->OpenFiles(this, HistoryFileFilter());
  if (files.isEmpty()) return;
  std::vector<std::filesystem::path> paths;
  for (const QString& file : files) paths.emplace_back(file.toStdString());
  const ImportOutcome outcome = store->Import(paths);
  // Each refused file gets its own notice before the summary.
  for (const std::filesystem::path& refused : outcome.refused)
    Notice(Q(refused.string()) + QStringLiteral(" 此文件格式无效!") + QStringLiteral("\n\n") +
           QStringLiteral("此文件不为您的历史文件,无法打开!"));
  // With nothing imported the view is left as it was; otherwise LoadFriend re-reads the count and
  // jumps to the last page.
  if (outcome.imported == 0) return;
  LoadFriend();
  Notice(QStringLiteral("共导成功 %1 个历史记录文件!").arg(outcome.imported));
}

void TFormChatHis::Notice(const QString& text) {
  // A notice callback in the context replaces the pop-up.
  if (context_.notice) context_.notice(text);
  else app::ui::ShowNotice(text);
}

}  // namespace corvane::contacts::ui
