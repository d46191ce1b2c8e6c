/*
 * Runs the password-recovery window. The constructor lays out the account, question and answer
 * fields and the new password typed twice. Confirm() first checks the fields on the UI thread. If
 * they pass, it disables the window and runs RecoverPassword on a pool thread. A QFutureWatcher
 * brings the outcome back to the UI thread, where the window is re-enabled and the outcome shown.
 * On success the window emits PasswordChanged and closes with OK.
 */
#include "net/ui/form_set_new_pas.h"

#include <QComboBox>
#include <QFormLayout>
#include <QFutureWatcher>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <QtConcurrent/QtConcurrentRun>

#include "app/text_list.h"
#include "net/account_texts.h"
#include "net/password_recovery.h"
#include "net/registration_rules.h"
#include "net/ui/ui_text.h"

namespace corvane::net::ui {
namespace {

// Builds one line edit with its object name and length limit. Masked edits show password dots.
QLineEdit* NewEdit(const char* object_name, int max_length, bool masked) {
  auto* edit = new QLineEdit;
  edit->setObjectName(QLatin1String(object_name));
  edit->setMaxLength(max_length);
  if (masked) edit->setEchoMode(QLineEdit::Password);
  return edit;
}

}  // namespace

TFormSetNewPas::TFormSetNewPas(TClientCommandDM& dm, app::ui::UserDialogs& dialogs, QWidget* owner)
    : TSkinForm(owner),
      dm_(dm),
      dialogs_(dialogs),
      account_(NewEdit("account", 50, false)),
      question_(new QComboBox),
      answer_(NewEdit("answer", 50, false)),
      password_(NewEdit("newPassword", 16, true)),
      confirmation_(NewEdit("confirmation", 16, true)) {
  setObjectName(QStringLiteral("setNewPasForm"));
  setWindowTitle(Q(texts::kRecoveryCaption));
  question_->setObjectName(QStringLiteral("question"));
  for (std::string_view q : texts::kSecurityQuestions) question_->addItem(Q(q));
  question_->setCurrentIndex(0);

  auto* protection = new QGroupBox(QStringLiteral("密码保护"));
  auto* protection_form = new QFormLayout(protection);
  protection_form->addRow(QStringLiteral("帐  号："), account_);
  protection_form->addRow(QStringLiteral("问  题："), question_);
  protection_form->addRow(QStringLiteral("答  案："), answer_);
  auto* change = new QGroupBox(QStringLiteral("修改口令"));
  auto* change_form = new QFormLayout(change);
  change_form->addRow(QStringLiteral("新口令："), password_);
  change_form->addRow(QStringLiteral("确  认："), confirmation_);

  auto* ok = new QPushButton(QStringLiteral("确定(&Y)"));
  ok->setObjectName(QStringLiteral("ok"));
  connect(ok, &QPushButton::clicked, this, &TFormSetNewPas::Confirm);
  auto* cancel = new QPushButton(QStringLiteral("取消(&C)"));
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(ok);
  buttons->addWidget(cancel);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(protection);
  layout->addWidget(change);
  layout->addLayout(buttons);
}

void TFormSetNewPas::Confirm() {
  // While a request is pending a second click does nothing, so only one recovery runs at a time.
  if (waiting_) return;
  const std::string account = account_->text().toStdString();
  const std::string answer = answer_->text().toStdString();
  const std::string password = password_->text().toStdString();
  const std::string confirmation = confirmation_->text().toStdString();
  // Stays empty for kNone, and an empty problem means the form passed.
  std::string_view problem;
  switch (CheckRecoveryForm(account, answer, password, confirmation)) {
    case RecoveryProblem::kNoAccount: problem = texts::kRecoveryNoAccount; break;
    case RecoveryProblem::kNoAnswer: problem = texts::kRecoveryNoAnswer; break;
    case RecoveryProblem::kBadPassword: problem = texts::kRecoveryBadPassword; break;
    case RecoveryProblem::kNone: break;
  }
  if (!problem.empty()) {
    dialogs_.ShowMessage(this, Q(problem), Q(texts::kErrorTitle), app::ui::MessageIcon::kError);
    return;
  }
  waiting_ = true;
  // Disabling the window keeps the fields unchanged until the reply comes, so account_->text() at
  // emit time is still the account that was sent.
  setEnabled(false);
  auto* watcher = new QFutureWatcher<RecoveryOutcome>(this);
  // The signal carries the trimmed new password.
  const QString new_password = QString::fromStdString(app::Trimmed(password));
  connect(watcher, &QFutureWatcher<RecoveryOutcome>::finished, this, [this, watcher, new_password] {
    watcher->deleteLater();
    waiting_ = false;
    setEnabled(true);
    // A refusal or no reply leaves the window open and enabled so the user can try again.
    switch (watcher->result()) {
      case RecoveryOutcome::kOk:
        dialogs_.ShowMessage(this, Q(texts::kRecoveryOk), Q(texts::kRecoveryOkTitle), app::ui::MessageIcon::kInformation);
        emit PasswordChanged(account_->text(), new_password);
        accept();
        break;
      case RecoveryOutcome::kRefused:
        dialogs_.ShowMessage(this, Q(texts::kRecoveryRefused), Q(texts::kErrorTitle), app::ui::MessageIcon::kError);
        break;
      case RecoveryOutcome::kNoReply:
        dialogs_.ShowMessage(this, Q(texts::kRecoveryNoReply), Q(texts::kErrorTitle), app::ui::MessageIcon::kError);
        break;
    }
  });
  // The data module is captured by reference. The caller must keep it alive until the worker
  // finishes.
  TClientCommandDM& dm = dm_;
  const int question = question_->currentIndex();
  watcher->setFuture(QtConcurrent::run(
      [&dm, account, question, answer, password] { return RecoverPassword(dm, account, question, answer, password); }));
}

}  // namespace corvane::net::ui
