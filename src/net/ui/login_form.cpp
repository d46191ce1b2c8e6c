/*
 * Runs the frameless login window. The constructor builds the fields and picture buttons and fills
 * them from the account history and the saved login options. Key presses and clicks on the fields
 * arrive through eventFilter. Enter moves from the account field to the password and then tries to
 * log in. A double-click on the password label opens the server window, and the "忘记密码" label asks
 * for recovery. Every close goes through done(), which writes the fields back into the options and
 * saves them. Mouse presses and moves drag the window, which has no frame.
 */
#include "net/ui/login_form.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

#include "app/account_history.h"
#include "app/interface_font.h"
#include "app/text_list.h"
#include "app/ui/hot_spot_image.h"
#include "app/ui/picture_button.h"
#include "net/account_texts.h"
#include "net/registration_rules.h"
#include "net/ui/form_set_server.h"
#include "net/ui/ui_text.h"
#include "platform/paths.h"

namespace corvane::net::ui {

TLoginForm::TLoginForm(app::TGlobalOption& options, const std::filesystem::path& machine_folder,
                       app::ui::UserDialogs& dialogs, QWidget* owner)
    : TSkinForm(owner),
      options_(options),
      machine_folder_(machine_folder),
      dialogs_(dialogs),
      account_(new QComboBox),
      password_(new QLineEdit),
      auto_login_(new QCheckBox(QStringLiteral("保存口令,下次自动登陆"))),
      password_label_(new QLabel(QStringLiteral("口  令："))),
      forgot_(new QLabel(QStringLiteral("忘记密码"))) {
  setObjectName(QStringLiteral("loginForm"));
  setWindowTitle(Q(texts::kLoginWindowCaption));
  // There is no frame, so mousePressEvent and mouseMoveEvent provide the dragging.
  setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
  setStyleSheet(QStringLiteral("#loginForm { border: 1px solid #3a6ea5; }"));

  auto* caption = new QLabel(windowTitle());
  caption->setObjectName(QStringLiteral("caption"));
  QFont bold = caption->font();
  bold.setBold(true);
  caption->setFont(bold);

  account_->setObjectName(QStringLiteral("account"));
  account_->setEditable(true);
  account_->setInsertPolicy(QComboBox::NoInsert);
  // Only digits can be typed as the account.
  account_->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), account_));
  // Enter is caught on the combo's inner line edit, where the keys actually arrive.
  account_->lineEdit()->installEventFilter(this);
  connect(account_, &QComboBox::currentTextChanged, this, &TLoginForm::UpdateLoginButton);

  password_->setObjectName(QStringLiteral("password"));
  password_->setEchoMode(QLineEdit::Password);
  password_->installEventFilter(this);
  connect(password_, &QLineEdit::textChanged, this, &TLoginForm::UpdateLoginButton);

  auto_login_->setObjectName(QStringLiteral("autoLogin"));
  password_label_->setObjectName(QStringLiteral("passwordLabel"));
  password_label_->installEventFilter(this);
  forgot_->setObjectName(QStringLiteral("forgotPassword"));
  forgot_->setCursor(Qt::PointingHandCursor);
  forgot_->setStyleSheet(QStringLiteral("color: #0000cc;"));
  forgot_->installEventFilter(this);

  auto* fields = new QGridLayout;
  fields->addWidget(new QLabel(QStringLiteral("用户名：")), 0, 0);
  fields->addWidget(account_, 0, 1);
  fields->addWidget(password_label_, 1, 0);
  fields->addWidget(password_, 1, 1);
  auto* options_row = new QHBoxLayout;
  options_row->addWidget(auto_login_);
  options_row->addStretch();
  options_row->addWidget(forgot_);

  auto* buttons = new QWidget;
  app::ui::THotSpotImage* login = app::ui::NewPictureButton(QStringLiteral("login"), QStringLiteral("登陆"), buttons);
  login->setObjectName(QStringLiteral("loginButton"));
  login_button_ = login;
  app::ui::THotSpotImage* register_button =
      app::ui::NewPictureButton(QStringLiteral("register"), QStringLiteral("注册新用户"), buttons);
  register_button->setObjectName(QStringLiteral("registerButton"));
  app::ui::THotSpotImage* close_button = app::ui::NewPictureButton(QStringLiteral("close"), QStringLiteral("关闭"), buttons);
  close_button->setObjectName(QStringLiteral("closeButton"));
  connect(login, &app::ui::THotSpotImage::Clicked, this, [this] {
    // Clicks on a disabled login button are ignored here, so an empty account or password cannot
    // log in by mouse.
    if (login_button_->isEnabled()) TryLogin();
  });
  connect(register_button, &app::ui::THotSpotImage::Clicked, this, &TLoginForm::RegisterRequested);
  connect(close_button, &app::ui::THotSpotImage::Clicked, this, &QDialog::reject);
  auto* button_row = new QHBoxLayout(buttons);
  button_row->addWidget(login);
  button_row->addWidget(register_button);
  button_row->addStretch();
  button_row->addWidget(close_button);

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(16, 10, 16, 10);
  layout->addWidget(caption);
  layout->addLayout(fields);
  layout->addLayout(options_row);
  layout->addWidget(buttons);
  LoadFields();
}

void TLoginForm::LoadFields() {
  account_->clear();
  // The account history fills the list, and the saved account is used only when the history is
  // empty.
  for (const std::string& account : app::TAccountHistory(machine_folder_).Load()) {
    account_->addItem(QString::fromStdString(account));
  }
  if (account_->count() == 0 && !options_.login.account.empty()) {
    account_->addItem(QString::fromStdString(options_.login.account));
  }
  // The first account is selected. With an empty list the index becomes -1 and the account text is
  // empty.
  account_->setCurrentIndex(account_->count() > 0 ? 0 : -1);
  auto_login_->setChecked(options_.login.auto_login);
  // The saved password comes back only for the saved account with "保存口令" on.
  const bool saved = options_.login.auto_login && Account().toStdString() == options_.login.account;
  password_->setText(saved ? QString::fromStdString(options_.login.password) : QString());
  UpdateLoginButton();
  // With an account already present the cursor starts in the password field.
  if (!Account().isEmpty()) {
    password_->setFocus();
  } else {
    account_->setFocus();
  }
}

// Surrounding spaces never count, so "  " is treated as an empty account.
QString TLoginForm::Account() const { return account_->currentText().trimmed(); }
QString TLoginForm::Password() const { return password_->text(); }
bool TLoginForm::AutoLogin() const { return auto_login_->isChecked(); }

void TLoginForm::SetLogin(const QString& account, const QString& password, bool auto_login) {
  // setEditText only changes the text. Because of NoInsert the account is not added to the list.
  account_->setEditText(account);
  password_->setText(password);
  auto_login_->setChecked(auto_login);
}

void TLoginForm::TryLogin() {
  // Only the account is checked here. Enter in the password field can reach accept() with an empty
  // password.
  if (Account().isEmpty()) {
    dialogs_.ShowMessage(this, Q(texts::kEmptyAccount), Q(texts::kEmptyAccountTitle), app::ui::MessageIcon::kError);
    account_->setFocus();
    return;
  }
  accept();
}

void TLoginForm::OpenServerWindow() {
  // Runs modally. A confirmed server is written into options_ and saved with the other fields in
  // StoreFields.
  TFormSetServer window(options_, dialogs_, this);
  window.exec();
}

void TLoginForm::UpdateLoginButton() {
  // Needs both an account and a password.
  login_button_->setEnabled(!Account().isEmpty() && !Password().isEmpty());
}

// Every close stores the fields, whether by login, the close button or Escape.
void TLoginForm::done(int result) {
  StoreFields();
  TSkinForm::done(result);
}

void TLoginForm::StoreFields() {
  options_.login.account = app::Trimmed(Account().toStdString());
  // The password is stored even with auto-login off. LoadFields only gives it back when auto-login
  // is on for the same account.
  options_.login.password = Password().toStdString();
  options_.login.auto_login = AutoLogin();
  options_.SaveLoginOptions();
  // With a non-empty account, that user's options are loaded from their folder, using the
  // interface font as the default.
  if (!options_.login.account.empty()) {
    const app::FontChoice font = app::InterfaceFont();
    options_.LoadUserOptions(platform::UserFolder(options_.login.account), font.name, font.size);
  }
}

bool TLoginForm::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::KeyPress) {
    const int key = static_cast<QKeyEvent*>(event)->key();
    // Return and Enter are consumed only in the account and password fields. Other widgets pass
    // the key on.
    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
      if (watched == account_->lineEdit()) {
        password_->setFocus();
        return true;
      }
      if (watched == password_) {
        TryLogin();
        return true;
      }
    }
  }
  if (watched == password_label_ && event->type() == QEvent::MouseButtonDblClick) {
    OpenServerWindow();
    return true;
  }
  if (watched == forgot_) {
    // Hovering underlines the recovery label and leaving removes the underline. Those events still
    // go on to the base filter.
    if (event->type() == QEvent::Enter || event->type() == QEvent::Leave) {
      QFont font = forgot_->font();
      font.setUnderline(event->type() == QEvent::Enter);
      forgot_->setFont(font);
    } else if (event->type() == QEvent::MouseButtonRelease) {
      emit RecoveryRequested();
      return true;
    }
  }
  return TSkinForm::eventFilter(watched, event);
}

void TLoginForm::mousePressEvent(QMouseEvent* event) {
  // Stores where the press landed relative to the window's corner, so mouseMoveEvent keeps that
  // point under the cursor.
  if (event->button() == Qt::LeftButton) drag_offset_ = event->globalPosition().toPoint() - frameGeometry().topLeft();
}

void TLoginForm::mouseMoveEvent(QMouseEvent* event) {
  if (event->buttons() & Qt::LeftButton) move(event->globalPosition().toPoint() - drag_offset_);
}

}  // namespace corvane::net::ui
