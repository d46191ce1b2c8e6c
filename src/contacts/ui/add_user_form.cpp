/*
 * Runs a three-page wizard in one stacked widget: choose a search, browse pages of results, then
 * see the outcome of adding the chosen users. Next and Previous move between pages by index.
 * Searches and adds call the Actions callbacks on a QtConcurrent worker while SetBusy disables the
 * whole window; each watcher's finished handler re-enables it on the UI thread, updates history_
 * or the outcome label, switches page and emits RequestFinished. The results table reads history_
 * through TRetrRecordModel, so every change to history_ is followed by model_->Reset(). Only one
 * window is tracked, through a guarded pointer that clears itself when the window deletes itself
 * on close.
 */
#include "contacts/ui/add_user_form.h"

#include <QFutureWatcher>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <QTableView>
#include <QVBoxLayout>
#include <QtConcurrent/QtConcurrentRun>

#include "app/ui/form_corvane_msg.h"
#include "contacts/ui/retr_record_model.h"

namespace corvane::contacts::ui {
namespace {

// The pointer becomes null once the window is destroyed after closing, so Open builds a fresh
// window next time.
QPointer<TAddUserForm> the_window;

// Indices into pages_; they must match the order in which the constructor adds the three built
// pages.
enum { kChoicePage = 0, kResultPage = 1, kOutcomePage = 2 };

QString Q(const std::string& text) { return QString::fromStdString(text); }

QPushButton* Button(const char* name, const QString& caption, QWidget* parent) {
  auto* button = new QPushButton(caption, parent);
  button->setObjectName(QLatin1String(name));
  // Keeps these buttons from taking the default role; the constructor makes only next_ the
  // default.
  button->setAutoDefault(false);
  return button;
}

}  // namespace

// Null while no window is open.
TAddUserForm* TAddUserForm::Instance() { return the_window.data(); }

// Reuses the open window if there is one. With an account and no request running, it resets to the
// choice page, checks the custom choice, fills in the account and calls Next, so the account is
// checked and searched exactly as if the user had clicked. A busy window ignores the account.
TAddUserForm* TAddUserForm::Open(Actions actions, app::ui::UserDialogs& dialogs, const QString& account) {
  if (the_window.isNull()) the_window = new TAddUserForm(std::move(actions), dialogs);
  TAddUserForm* window = the_window.data();
  window->show();
  window->raise();
  window->activateWindow();
  if (!account.isEmpty() && !window->busy_) {
    window->ShowPage(kChoicePage);
    window->custom_->setChecked(true);
    window->account_->setText(account);
    window->Next();
  }
  return window;
}

// The three pages are built before the buttons, and ShowPage runs last because it sets the state
// of back_, next_ and cancel_.
TAddUserForm::TAddUserForm(Actions actions, app::ui::UserDialogs& dialogs)
    : TSkinForm(nullptr), actions_(std::move(actions)), dialogs_(dialogs) {
  setObjectName(QStringLiteral("TAddUserForm"));
  setWindowTitle(QStringLiteral("添加用户"));
  setAttribute(Qt::WA_DeleteOnClose);
  pages_ = new QStackedWidget(this);
  pages_->addWidget(BuildChoicePage());
  pages_->addWidget(BuildResultPage());
  pages_->addWidget(BuildOutcomePage());

  back_ = Button("btnPrevious", QStringLiteral("上一步(&P)"), this);
  next_ = Button("btnNext", QStringLiteral("下一步(&N)"), this);
  next_->setDefault(true);  // Enter anywhere runs it while it is enabled
  cancel_ = Button("btnCancel", QStringLiteral("取消(&C)"), this);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(back_);
  buttons->addWidget(next_);
  buttons->addWidget(cancel_);
  auto* column = new QVBoxLayout(this);
  column->addWidget(pages_, 1);
  column->addLayout(buttons);
  connect(back_, &QPushButton::clicked, this, &TAddUserForm::Previous);
  connect(next_, &QPushButton::clicked, this, &TAddUserForm::Next);
  // Closing deletes the window (WA_DeleteOnClose), which also clears the_window.
  connect(cancel_, &QPushButton::clicked, this, &QWidget::close);
  resize(480, 360);
  ShowPage(kChoicePage);
}

QWidget* TAddUserForm::BuildChoicePage() {
  auto* page = new QWidget;
  random_ = new QRadioButton(QStringLiteral("任意查找在线的20位用户"), page);
  random_->setObjectName(QStringLiteral("rbRandom"));
  custom_ = new QRadioButton(QStringLiteral("自定义查找"), page);
  custom_->setObjectName(QStringLiteral("rbCustom"));
  account_ = new QLineEdit(page);
  account_->setObjectName(QStringLiteral("edtAccount"));
  // Random search is the starting choice; the account field is enabled only while the custom
  // choice is checked, through the toggled connection below.
  random_->setChecked(true);
  account_->setEnabled(false);
  connect(custom_, &QRadioButton::toggled, account_, &QWidget::setEnabled);
  auto* column = new QVBoxLayout(page);
  column->addWidget(random_);
  column->addWidget(custom_);
  column->addWidget(account_);
  column->addStretch(1);
  return page;
}

QWidget* TAddUserForm::BuildResultPage() {
  auto* page = new QWidget;
  // The model is given history_ and shows its current page; callers Reset it after each change to
  // history_.
  model_ = new TRetrRecordModel(history_, this);
  list_ = new QTableView(page);
  list_->setObjectName(QStringLiteral("lvResults"));
  list_->setModel(model_);
  list_->setSelectionBehavior(QAbstractItemView::SelectRows);
  // Several rows can be selected, so one AddSelected call can add several users.
  list_->setSelectionMode(QAbstractItemView::ExtendedSelection);
  list_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  list_->verticalHeader()->hide();
  list_->horizontalHeader()->setSectionsClickable(true);
  list_->horizontalHeader()->setStretchLastSection(true);
  connect(list_->horizontalHeader(), &QHeaderView::sectionClicked, this, &TAddUserForm::SortByColumn);
  connect(list_, &QTableView::doubleClicked, this, [this] { ShowSelectedProfile(); });

  previous_page_ = Button("btnPreviousResults", QStringLiteral("上页"), page);
  next_page_ = Button("btnNextResults", QStringLiteral("下页"), page);
  auto* details = Button("btnDetails", QStringLiteral("详细资料"), page);
  connect(previous_page_, &QPushButton::clicked, this, &TAddUserForm::PreviousResults);
  connect(next_page_, &QPushButton::clicked, this, &TAddUserForm::NextResults);
  connect(details, &QPushButton::clicked, this, &TAddUserForm::ShowSelectedProfile);
  attached_ = new QLineEdit(page);
  attached_->setObjectName(QStringLiteral("edtAttached"));
  attached_->setMaxLength(kMaxAttachedLength);
  // Enter in the attached-text field acts like the default button and adds the selected users.
  connect(attached_, &QLineEdit::returnPressed, this, [this] {
    if (next_->isEnabled()) Next();
  });

  auto* row = new QHBoxLayout;
  row->addWidget(previous_page_);
  row->addWidget(next_page_);
  row->addStretch(1);
  row->addWidget(details);
  auto* attached_row = new QHBoxLayout;
  attached_row->addWidget(new QLabel(QStringLiteral("附加信息："), page));
  attached_row->addWidget(attached_, 1);
  auto* column = new QVBoxLayout(page);
  column->addWidget(list_, 1);
  column->addLayout(row);
  column->addLayout(attached_row);
  return page;
}

QWidget* TAddUserForm::BuildOutcomePage() {
  auto* page = new QWidget;
  outcome_ = new QLabel(page);
  outcome_->setObjectName(QStringLiteral("lbOutcome"));
  outcome_->setWordWrap(true);
  outcome_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  auto* column = new QVBoxLayout(page);
  column->addWidget(outcome_, 1);
  return page;
}

int TAddUserForm::Page() const { return pages_->currentIndex(); }

// The choice page has no Back. On the outcome page Next becomes "完成" and closes the window, and
// Cancel is disabled.
void TAddUserForm::ShowPage(int page) {
  pages_->setCurrentIndex(page);
  back_->setEnabled(page != kChoicePage);
  next_->setText(page == kOutcomePage ? QStringLiteral("完成(&F)") : QStringLiteral("下一步(&N)"));
  cancel_->setEnabled(page != kOutcomePage);
  if (page == kResultPage) RefreshResultButtons();
}

void TAddUserForm::RefreshResultButtons() {
  previous_page_->setEnabled(history_.HasPrevious());
  // Next page stays enabled whenever a page is shown, because NextResults either moves forward in
  // history or repeats the last search.
  next_page_->setEnabled(history_.Current() != nullptr);
}

// Disabling the form blocks input while a worker waits. busy_ also guards the public entry points,
// which code can call directly.
void TAddUserForm::SetBusy(bool busy) {
  busy_ = busy;
  setEnabled(!busy);
}

// Choice page: a custom account that CheckSearchAccount refuses gives a warning and the wizard
// stays; otherwise a search starts. Result page: adds the selection. Outcome page: closes.
void TAddUserForm::Next() {
  if (busy_) return;
  switch (Page()) {
    case kChoicePage: {
      const bool custom = custom_->isChecked();
      const std::string account = account_->text().trimmed().toStdString();
      if (custom) {
        if (const std::optional<SearchRefusal> refusal = CheckSearchAccount(account)) {
          dialogs_.ShowMessage(this, Q(refusal->message), Q(refusal->title), app::ui::MessageIcon::kWarning);
          return;
        }
      }
      // A random search passes an empty account, which the search action treats as 20 random
      // online users.
      StartSearch(custom, custom ? account : std::string());
      return;
    }
    case kResultPage: AddSelected(); return;
    default: close(); return;
  }
}

// Steps back one page; on the choice page nothing happens.
void TAddUserForm::Previous() {
  if (busy_) return;
  if (Page() == kOutcomePage) {
    ShowPage(kResultPage);
  } else if (Page() == kResultPage) {
    ShowPage(kChoicePage);
  }
}

void TAddUserForm::StartSearch(bool custom, const std::string& account) {
  // Saved so that "下页" past the newest stored page can repeat the same search.
  last_custom_ = custom;
  last_account_ = account;
  SetBusy(true);
  auto* watcher = new QFutureWatcher<std::optional<TRetrRecordClass>>(this);
  connect(watcher, &QFutureWatcher<std::optional<TRetrRecordClass>>::finished, this, [this, watcher] {
    watcher->deleteLater();
    SetBusy(false);
    std::optional<TRetrRecordClass> page = watcher->result();
    // A reply adds a page to history_ and selects its first row, so Next can add that user at
    // once. No reply shows the timeout text on the outcome page, from which Previous goes back to
    // the results.
    if (page) {
      history_.Add(std::move(*page));
      model_->Reset();
      ShowPage(kResultPage);
      list_->clearSelection();
      if (model_->rowCount() > 0) list_->selectRow(0);
    } else {
      outcome_->setText(QStringLiteral("与服务器连接超时,加载好友出错!\r如继续,请按上一步"));
      ShowPage(kOutcomePage);
    }
    emit RequestFinished();
  });
  // The callback is copied into the worker lambda, so the worker never reads actions_.
  auto search = actions_.search;
  watcher->setFuture(QtConcurrent::run([search, account]() -> std::optional<TRetrRecordClass> {
    // Without a search callback the outcome is the same as a missing reply.
    return search ? search(account) : std::nullopt;
  }));
}

void TAddUserForm::PreviousResults() {
  if (busy_ || !history_.Previous()) return;
  model_->Reset();
  RefreshResultButtons();
}

void TAddUserForm::NextResults() {
  if (busy_) return;
  // Moves forward through stored pages first. Past the newest page it repeats the last search, and
  // the new page is added to history_.
  if (history_.Next()) {
    model_->Reset();
    RefreshResultButtons();
    return;
  }
  StartSearch(last_custom_, last_account_);
}

void TAddUserForm::SortByColumn(int column) {
  // Only columns 0 to 2 sort. The column is mapped through kColumnTags, and the stored page itself
  // is reordered.
  if (column < 0 || column > 2 || !history_.Current()) return;
  history_.Current()->SortBy(TRetrRecordModel::kColumnTags[column]);
  model_->Reset();
}

// Shows the profile of the first selected row; double-clicking a row comes here too.
void TAddUserForm::ShowSelectedProfile() {
  const QModelIndexList rows = list_->selectionModel()->selectedRows();
  if (rows.isEmpty()) return;
  const TRetrARecord* row = model_->Row(rows.front().row());
  if (row && actions_.open_profile) actions_.open_profile(row->user_name);
}

void TAddUserForm::AddSelected() {
  QModelIndexList selected = list_->selectionModel()->selectedRows();
  if (selected.isEmpty()) {
    app::ui::ShowNotice(QStringLiteral("请选择一个用户!"));
    return;
  }
  // Sorting by model index orders the rows by table position, so users are added and reported top
  // to bottom.
  std::sort(selected.begin(), selected.end());
  std::vector<TRetrARecord> rows;
  for (const QModelIndex& index : selected)
    if (const TRetrARecord* row = model_->Row(index.row())) rows.push_back(*row);
  // The duplicate check runs only for a single selection. With several rows each one is sent, and
  // any kAlreadyFriend outcome gives its own notice after the adds finish.
  if (rows.size() == 1 && actions_.in_group && actions_.in_group(rows.front().user_name)) {
    app::ui::ShowNotice(QStringLiteral("此好友已存在!"));
    return;
  }
  using Outcomes = std::vector<std::pair<std::string, AddOutcome>>;
  SetBusy(true);
  auto* watcher = new QFutureWatcher<Outcomes>(this);
  connect(watcher, &QFutureWatcher<Outcomes>::finished, this, [this, watcher] {
    watcher->deleteLater();
    SetBusy(false);
    QStringList lines;
    for (const auto& [user, outcome] : watcher->result()) {
      if (outcome == AddOutcome::kAlreadyFriend)
        app::ui::ShowNotice(QStringLiteral("好友: ") + Q(user) + QStringLiteral(" 已存在!"));
      lines << Q(user + AddOutcomeText(outcome));
    }
    outcome_->setText(lines.join(QLatin1Char('\n')));
    ShowPage(kOutcomePage);
    emit RequestFinished();
  });
  auto add = actions_.add;
  // The rows and the attached text are copied on the UI thread before the worker starts, so later
  // resets of the model do not affect the adds.
  const std::string text = attached_->text().toStdString();
  watcher->setFuture(QtConcurrent::run([add, rows, text] {
    Outcomes outcomes;
    for (const TRetrARecord& row : rows)
      outcomes.emplace_back(row.user_name, add ? add(row, text) : AddOutcome::kWaitingApproval);
    return outcomes;
  }));
}

}  // namespace corvane::contacts::ui
