/*
 * Runs a five-page registration wizard in a QStackedWidget: basic, contact and security details,
 * then a waiting page and a result page. Next checks the current page before moving on. On the
 * security page it snapshots the fields into a RegistrationForm and runs RegisterAccount on a
 * worker thread, showing the waiting page until ShowResult fills in the result page. The
 * verification code and the domain check also run on worker threads through QFutureWatcher objects
 * parented to the window. registering_ and succeeded_ drive both ShowPage's button states and
 * done().
 */
#include "net/ui/new_user_form.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QFormLayout>
#include <QFutureWatcher>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <QVBoxLayout>
#include <QtConcurrent/QtConcurrentRun>
#include <ctime>

#include "app/region_table.h"
#include "app/text_list.h"
#include "net/account_texts.h"
#include "net/machine_registration_file.h"
#include "net/personal_domain.h"
#include "net/registration_rules.h"
#include "net/ui/community_site.h"
#include "net/ui/ui_text.h"

namespace corvane::net::ui {
namespace {

// ShowPage indexes this array directly by the stack index, so its order must match the order the
// constructor adds the pages.
constexpr const char* kPageCaptions[] = {"基本信息", "交友信息", "安全信息", "审请注册号", "注册结果"};

// max_length caps how many characters the user can type; masked edits show password echo.
QLineEdit* NewEdit(const char* object_name, int max_length, bool masked = false) {
  auto* edit = new QLineEdit;
  edit->setObjectName(QLatin1String(object_name));
  edit->setMaxLength(max_length);
  if (masked) edit->setEchoMode(QLineEdit::Password);
  return edit;
}

QComboBox* NewList(const char* object_name, bool editable) {
  auto* list = new QComboBox;
  list->setObjectName(QLatin1String(object_name));
  list->setEditable(editable);
  return list;
}

// Also called from the registration worker thread, which is why the reentrant localtime_r fills a
// local struct.
std::tm LocalNow() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  return local;
}

// Both overloads turn the shown text into a std::string through QString::toStdString, so the
// values passed on are UTF-8.
std::string Text(const QLineEdit* edit) { return edit->text().toStdString(); }
std::string Text(const QComboBox* list) { return list->currentText().toStdString(); }

}  // namespace

TNewUserForm::TNewUserForm(TClientCommandDM& dm, std::filesystem::path system_folder, bool edition,
                           app::ui::UserDialogs& dialogs, QWidget* owner)
    : TSkinForm(owner), dm_(dm), system_folder_(std::move(system_folder)), edition_(edition), dialogs_(dialogs) {
  setObjectName(QStringLiteral("newUserForm"));
  pages_ = new QStackedWidget;
  pages_->addWidget(BuildBasicPage());
  pages_->addWidget(BuildContactPage());
  pages_->addWidget(BuildSecurityPage());
  pages_->addWidget(BuildWaitingPage());
  pages_->addWidget(BuildResultPage());

  back_ = new QPushButton(QStringLiteral("< 上一步(&P)"));
  back_->setObjectName(QStringLiteral("back"));
  next_ = new QPushButton(QStringLiteral("下一步(&N) >"));
  next_->setObjectName(QStringLiteral("next"));
  cancel_ = new QPushButton(QStringLiteral("取消(&C)"));
  cancel_->setObjectName(QStringLiteral("cancel"));
  connect(back_, &QPushButton::clicked, this, &TNewUserForm::Back);
  connect(next_, &QPushButton::clicked, this, &TNewUserForm::Next);
  connect(cancel_, &QPushButton::clicked, this, &QDialog::reject);
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(new QLabel(QStringLiteral("注:带 * 的为必填项")));
  buttons->addStretch();
  buttons->addWidget(back_);
  buttons->addWidget(next_);
  buttons->addWidget(cancel_);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(pages_, 1);
  layout->addLayout(buttons);

  // Sets the title and the button states for the first page.
  ShowPage(kBasicPage);
  // Starts the first verification-code fetch straight away, so a code can be ready by the time the
  // security page is reached.
  RefreshCode();
}

TNewUserForm::~TNewUserForm() = default;

QWidget* TNewUserForm::BuildBasicPage() {
  nick_ = NewEdit("nick", 20);
  // Re-running ShowPage on every change re-evaluates the Next button, which stays disabled on this
  // page while the nickname is empty.
  connect(nick_, &QLineEdit::textChanged, this, [this] { ShowPage(CurrentPage()); });
  country_ = NewList("country", true);
  // The home country is added before the signal is connected; adding the first item changes the
  // current text, and the handler would otherwise run while province_ is not yet built.
  country_->addItem(QString::fromUtf8(app::kHomeCountry));
  connect(country_, &QComboBox::currentTextChanged, this, [this](const QString& country) {
    // Clearing the province list also changes its index, which triggers FillCities, so the city
    // list follows.
    province_->clear();
    for (const std::string& p : app::ProvincesOf(country.toStdString())) province_->addItem(QString::fromStdString(p));
    province_->setCurrentIndex(-1);
  });
  age_ = NewEdit("age", 4);
  sex_ = NewList("sex", false);
  sex_->addItems({QStringLiteral("男"), QStringLiteral("女")});
  province_ = NewList("province", true);
  for (const std::string& p : app::ProvincesOf(app::kHomeCountry)) province_->addItem(QString::fromStdString(p));
  // No province is preselected, so FillCities below starts from an empty province name.
  province_->setCurrentIndex(-1);
  province_->setEditText(QString());
  connect(province_, &QComboBox::currentIndexChanged, this, &TNewUserForm::FillCities);
  city_ = NewList("city", true);
  FillCities();
  domain_ = NewEdit("domain", 20);
  check_domain_ = new QPushButton(QStringLiteral("检测"));
  check_domain_->setObjectName(QStringLiteral("checkDomain"));
  connect(check_domain_, &QPushButton::clicked, this, &TNewUserForm::CheckDomain);

  auto* page = new QWidget;
  auto* form = new QFormLayout;
  form->addRow(QStringLiteral("昵称 *："), nick_);
  form->addRow(QStringLiteral("国家/地区："), country_);
  form->addRow(QStringLiteral("年龄："), age_);
  form->addRow(QStringLiteral("性别："), sex_);
  form->addRow(QStringLiteral("省份："), province_);
  form->addRow(QStringLiteral("城市："), city_);
  auto* domain_row = new QHBoxLayout;
  domain_row->addWidget(domain_, 1);
  domain_row->addWidget(check_domain_);
  form->addRow(QStringLiteral("注册岚川二级域名："), domain_row);
  auto* rule = new QLabel(QStringLiteral(
      "域名可以由字母（A-Z，a-z，大小写等价）、数字（0-9）、连接符（-）组成，但连接符（-）不能出现在域名的开头和末尾。"));
  rule->setWordWrap(true);
  auto* layout = new QVBoxLayout(page);
  layout->addLayout(form);
  layout->addWidget(rule);
  layout->addStretch();
  return page;
}

void TNewUserForm::FillCities() {
  city_->clear();
  const int index = province_->currentIndex();
  // Uses the item text at the current index, so a province typed into the box that is not one of
  // the list items counts as none.
  const std::string province = index >= 0 ? province_->itemText(index).toStdString() : std::string();
  for (const std::string& c : app::CitiesOf(province)) city_->addItem(QString::fromStdString(c));
  city_->setCurrentIndex(-1);
  city_->setEditText(QString());
}

QWidget* TNewUserForm::BuildContactPage() {
  full_name_ = NewEdit("fullName", 14);
  mobile_ = NewEdit("mobile", 20);
  address_ = NewEdit("address", 100);
  email_ = NewEdit("email", 90);
  // textEdited fires only for user edits, so the setText below does not re-enter this handler.
  // When app::AsciiLower changes the text, the box is rewritten and the cursor is put back where
  // it was.
  connect(email_, &QLineEdit::textEdited, this, [this](const QString& text) {
    const QString lower = QString::fromStdString(app::AsciiLower(text.toStdString()));
    if (lower != text) {
      const int cursor = email_->cursorPosition();
      email_->setText(lower);
      email_->setCursorPosition(cursor);
    }
  });
  description_ = NewEdit("description", 200);
  auto* page = new QWidget;
  auto* form = new QFormLayout;
  form->addRow(QStringLiteral("姓名："), full_name_);
  form->addRow(QStringLiteral("手机："), mobile_);
  form->addRow(QStringLiteral("地址："), address_);
  form->addRow(QStringLiteral("邮箱："), email_);
  form->addRow(QStringLiteral("个人说明："), description_);
  auto* group = new QGroupBox(QStringLiteral("身份验证"));
  auto* group_layout = new QVBoxLayout(group);
  policy_ = new QButtonGroup(this);
  const char* captions[] = {"需要身份验证才能把我加为好友", "允许任何人把我加为好友", "不允许任何人把我加为好友"};
  // Each radio button's id equals its caption index (0 to 2), and FormValues sends that id as
  // add_policy.
  for (int mode = 0; mode < 3; ++mode) {
    auto* choice = new QRadioButton(QString::fromUtf8(captions[mode]));
    choice->setObjectName(QStringLiteral("policy%1").arg(mode));
    policy_->addButton(choice, mode);
    group_layout->addWidget(choice);
  }
  // The second choice (id 1) is the default.
  policy_->button(1)->setChecked(true);
  auto* layout = new QVBoxLayout(page);
  layout->addLayout(form);
  layout->addWidget(group);
  layout->addStretch();
  return page;
}

QWidget* TNewUserForm::BuildSecurityPage() {
  password_ = NewEdit("password", 16, true);
  confirmation_ = NewEdit("confirmation", 16, true);
  typed_code_ = NewEdit("typedCode", 16);
  code_label_ = new QLabel;
  code_label_->setObjectName(QStringLiteral("codePicture"));
  QFont code_font = code_label_->font();
  code_font.setBold(true);
  code_font.setUnderline(true);
  code_font.setPointSize(14);
  code_label_->setFont(code_font);
  code_label_->setStyleSheet(QStringLiteral("color: red; background: white; padding: 2px;"));
  refresh_code_ = new QPushButton(QStringLiteral("更新"));
  refresh_code_->setObjectName(QStringLiteral("refreshCode"));
  connect(refresh_code_, &QPushButton::clicked, this, &TNewUserForm::RefreshCode);
  id_card_ = NewEdit("idCard", 50);
  question_ = NewList("question", false);
  for (std::string_view q : texts::kSecurityQuestions) question_->addItem(Q(q));
  // The question is sent by its index in texts::kSecurityQuestions, so the list order is part of
  // what is registered.
  question_->setCurrentIndex(0);
  answer_ = NewEdit("answer", 50);

  auto* page = new QWidget;
  auto* form = new QFormLayout;
  form->addRow(QStringLiteral("密  码 *："), password_);
  form->addRow(QStringLiteral("确  认 *："), confirmation_);
  auto* code_row = new QHBoxLayout;
  code_row->addWidget(typed_code_, 1);
  code_row->addWidget(code_label_);
  code_row->addWidget(refresh_code_);
  form->addRow(QStringLiteral("较验码 *："), code_row);
  form->addRow(QStringLiteral("证件号 *："), id_card_);
  auto* group = new QGroupBox(QStringLiteral("密码保护(密码保护可以在你忘记密码时使用)："));
  auto* group_form = new QFormLayout(group);
  group_form->addRow(QStringLiteral("问  题 *："), question_);
  group_form->addRow(QStringLiteral("答  案 *："), answer_);
  auto* layout = new QVBoxLayout(page);
  layout->addLayout(form);
  layout->addWidget(group);
  layout->addStretch();
  return page;
}

QWidget* TNewUserForm::BuildWaitingPage() {
  auto* page = new QWidget;
  auto* layout = new QVBoxLayout(page);
  layout->addStretch();
  layout->addWidget(new QLabel(QStringLiteral("正在审请注册号...")), 0, Qt::AlignCenter);
  layout->addStretch();
  return page;
}

QWidget* TNewUserForm::BuildResultPage() {
  result_text_ = new QLabel;
  result_text_->setObjectName(QStringLiteral("resultText"));
  result_number_ = new QLabel;
  result_number_->setObjectName(QStringLiteral("resultNumber"));
  QFont big = result_number_->font();
  big.setPointSize(20);
  big.setBold(true);
  result_number_->setFont(big);
  result_number_->setStyleSheet(QStringLiteral("color: red;"));
  domain_result_ = new QLabel;
  domain_result_->setObjectName(QStringLiteral("domainResult"));
  domain_result_->setWordWrap(true);
  domain_result_->setTextInteractionFlags(Qt::TextBrowserInteraction);
  auto* page = new QWidget;
  auto* layout = new QVBoxLayout(page);
  layout->addWidget(result_text_);
  layout->addWidget(result_number_);
  layout->addWidget(domain_result_);
  layout->addStretch();
  return page;
}

int TNewUserForm::CurrentPage() const { return pages_->currentIndex(); }

void TNewUserForm::ShowPage(int page) {
  pages_->setCurrentIndex(page);
  setWindowTitle(QStringLiteral("注册新用户 - ") + QString::fromUtf8(kPageCaptions[page]));
  const bool waiting = page == kWaitingPage;
  const bool result = page == kResultPage;
  // Back is disabled while waiting, on the first page and after a successful registration. After a
  // failure it stays enabled on the result page and leads back to the first page.
  back_->setEnabled(!waiting && page != kBasicPage && !(result && succeeded_));
  // Next is never available on the waiting or result page; on the first page it also needs a
  // nickname.
  next_->setEnabled(!waiting && !result && !(page == kBasicPage && nick_->text().isEmpty()));
  cancel_->setEnabled(!waiting);
  // After a success, Cancel becomes the finish button, and it still closes the dialog through
  // reject.
  cancel_->setText(result && succeeded_ ? QStringLiteral("完成(&F)") : QStringLiteral("取消(&C)"));
}

void TNewUserForm::Back() {
  const int page = CurrentPage();
  if (page == kResultPage) {
    ShowPage(kBasicPage);  // after a failure: start again from the top
  } else if (page > kBasicPage && page != kWaitingPage) {
    ShowPage(page - 1);
  }
}

void TNewUserForm::Next() {
  switch (CurrentPage()) {
    case kBasicPage:
      if (CheckBasicPage()) ShowPage(kContactPage);
      break;
    // The contact page has no checks.
    case kContactPage: ShowPage(kSecurityPage); break;
    case kSecurityPage:
      if (CheckSecurityPage()) StartRegistration();
      break;
    // The waiting and result pages have no Next action.
    default: break;
  }
}

void TNewUserForm::Error(std::string_view text, std::string_view title) {
  dialogs_.ShowMessage(this, Q(text), Q(title), app::ui::MessageIcon::kError);
}

bool TNewUserForm::CheckBasicPage() {
  const std::string name = Text(domain_);
  switch (CheckFirstPage(name)) {
    case FirstPageProblem::kAskDomain:
      // If the user agrees to the question, the page stays so the domain can be typed. Declining
      // moves on without one.
      if (dialogs_.Ask(this, Q(texts::kAskDomain), Q(texts::kAskDomainTitle))) {
        domain_->setFocus();
        return false;
      }
      return true;
    case FirstPageProblem::kBadDomain:
      // The message puts the typed domain between the head and tail texts.
      dialogs_.ShowMessage(this, Q(texts::kBadDomainHead) + domain_->text() + Q(texts::kBadDomainTail),
                           Q(texts::kBadDomainTitle), app::ui::MessageIcon::kError);
      return false;
    case FirstPageProblem::kNone: return true;
  }
  // Reached only for a value outside the listed cases, which is let through.
  return true;
}

bool TNewUserForm::CheckSecurityPage() {
  // Field problems are reported one at a time in the order net::CheckSecurityPage returns them.
  // The typed code is compared against code_, the code shown in the label.
  switch (net::CheckSecurityPage(Text(password_), Text(confirmation_), Text(typed_code_), code_.toStdString(),
                                 Text(answer_), Text(id_card_))) {
    case SecurityPageProblem::kPassword: Error(texts::kBadPassword, texts::kErrorTitle); return false;
    case SecurityPageProblem::kCode: Error(texts::kBadCode, texts::kErrorTitle); return false;
    case SecurityPageProblem::kEmptyAnswer: Error(texts::kEmptyAnswer, texts::kErrorTitle); return false;
    case SecurityPageProblem::kEmptyIdCard: Error(texts::kEmptyIdCard, texts::kErrorTitle); return false;
    case SecurityPageProblem::kNone: break;
  }
  // Then the machine's registration history is checked against the current local time, and only
  // after that is the user asked to confirm.
  const TMachineRegistrationFile machine_file(system_folder_);
  switch (CheckRegistrationLimit(machine_file.History(), LocalNow())) {
    case RegistrationLimit::kSameMinute: Error(texts::kSameMinute, texts::kErrorTitle); return false;
    case RegistrationLimit::kTooManyToday:
      dialogs_.ShowMessage(this, Q(texts::kTooManyToday), QString(), app::ui::MessageIcon::kError);
      return false;
    case RegistrationLimit::kNone: break;
  }
  return dialogs_.Ask(this, Q(texts::kConfirmRegister), Q(texts::kConfirmTitle));
}

// Called on the UI thread, so the worker thread gets plain copies and never touches a widget.
RegistrationForm TNewUserForm::FormValues() const {
  RegistrationForm form;
  form.nickname = Text(nick_);
  form.email = Text(email_);
  form.country = Text(country_);
  form.age = Text(age_);
  form.sex = Text(sex_);
  form.province = Text(province_);
  form.city = Text(city_);
  form.full_name = Text(full_name_);
  form.mobile = Text(mobile_);
  form.address = Text(address_);
  form.description = Text(description_);
  form.password = Text(password_);
  form.add_policy = policy_->checkedId();
  form.question = question_->currentIndex();
  form.answer = Text(answer_);
  form.id_card = Text(id_card_);
  form.typed_code = Text(typed_code_);
  form.domain = Text(domain_);
  return form;
}

void TNewUserForm::StartRegistration() {
  // Set before the waiting page is shown, so done() refuses to close the window for the whole
  // exchange.
  registering_ = true;
  ShowPage(kWaitingPage);
  auto* watcher = new QFutureWatcher<RegisterOutcome>(this);
  connect(watcher, &QFutureWatcher<RegisterOutcome>::finished, this, [this, watcher] {
    watcher->deleteLater();
    registering_ = false;
    ShowResult(watcher->result());
  });
  TClientCommandDM& dm = dm_;
  const RegistrationForm form = FormValues();
  const std::filesystem::path folder = system_folder_;
  const bool edition = edition_;
  // The form, folder and edition are captured by value; the worker opens its own
  // TMachineRegistrationFile on the copied folder.
  watcher->setFuture(QtConcurrent::run([&dm, form, folder, edition] {
    TMachineRegistrationFile machine_file(folder);
    return RegisterAccount(dm, form, edition, machine_file, LocalNow());
  }));
}

void TNewUserForm::ShowResult(const RegisterOutcome& outcome) {
  // Set before ShowPage at the end, which reads it for the button states and the finish caption.
  succeeded_ = outcome.status == RegisterStatus::kOk;
  if (succeeded_) {
    new_account_ = QString::fromStdString(outcome.account);
    result_text_->setText(Q(texts::kRegisterOk));
    result_number_->setText(new_account_);
    // Built from the domain box as it is now, which Back could not have changed while the waiting
    // page was shown.
    const QString site = QStringLiteral("http://") + DomainAddress(Text(domain_));
    switch (outcome.domain) {
      case DomainResult::kRegistered:
        domain_result_->setStyleSheet(QString());
        domain_result_->setText(Q(texts::kDomainRegistered) + QStringLiteral(" ") + site);
        break;
      case DomainResult::kTaken:
        domain_result_->setStyleSheet(QStringLiteral("color: red;"));
        domain_result_->setText(Q(texts::kDomainExists) + QStringLiteral(" ") + site);
        break;
      case DomainResult::kNone:
        domain_result_->setStyleSheet(QStringLiteral("color: red;"));
        domain_result_->setText(Q(texts::kNoDomain) + QStringLiteral(" ") +
                                CommunityHomePage({}, dm_.Servers().Main().host));
        break;
    }
  } else {
    // A verification-code error has its own text; any other failure uses the general one.
    result_text_->setText(Q(outcome.status == RegisterStatus::kCodeError ? texts::kRegisterCodeError
                                                                          : texts::kRegisterFailed));
    result_number_->setText(Q(texts::kRegisterNumberFailed));
    domain_result_->clear();
  }
  ShowPage(kResultPage);
}

void TNewUserForm::RefreshCode() {
  code_ = QStringLiteral("000000");
  code_label_->setText(code_);
  fetching_ = true;
  // Each call bumps the generation, and a reply only applies if it is still the latest. For
  // example, after two quick clicks, generations 1 and 2 are in flight; if 1 answers last, it is
  // dropped and cannot overwrite the code from 2.
  const int generation = ++code_generation_;
  auto* watcher = new QFutureWatcher<int>(this);
  connect(watcher, &QFutureWatcher<int>::finished, this, [this, watcher, generation] {
    watcher->deleteLater();
    if (generation != code_generation_) return;
    fetching_ = false;
    const int code = watcher->result();
    // A result of zero or less leaves the placeholder code in place.
    if (code > 0) {
      code_ = QString::number(code);
      code_label_->setText(code_);
    }
  });
  TClientCommandDM& dm = dm_;
  watcher->setFuture(QtConcurrent::run([&dm] { return FetchVerificationCode(dm); }));
}

void TNewUserForm::CheckDomain() {
  const std::string name = Text(domain_);
  // Disabled until the reply arrives, so only one check runs at a time.
  check_domain_->setEnabled(false);
  auto* watcher = new QFutureWatcher<DomainOutcome>(this);
  // name is captured by value, so the messages name the domain that was checked even if the box
  // changed meanwhile.
  connect(watcher, &QFutureWatcher<DomainOutcome>::finished, this, [this, watcher, name] {
    watcher->deleteLater();
    check_domain_->setEnabled(true);
    const QString address = Q(texts::kDomainAddressHead) + DomainAddress(name);
    switch (watcher->result()) {
      case DomainOutcome::kTooMany: Error(texts::kTooManyDomains, texts::kTooManyDomainsTitle); break;
      case DomainOutcome::kInvalid:
        dialogs_.ShowMessage(this, Q(texts::kBadDomainHead) + QString::fromStdString(name) + Q(texts::kBadDomainTail),
                             Q(texts::kBadDomainTitle), app::ui::MessageIcon::kError);
        break;
      case DomainOutcome::kFree:
        dialogs_.ShowMessage(this, address + Q(texts::kDomainFreeTail), Q(texts::kDomainFreeTitle),
                             app::ui::MessageIcon::kInformation);
        break;
      case DomainOutcome::kNoReply: Error(texts::kDomainNoReply, texts::kErrorTitle); break;
      // Every other outcome is reported as the domain being taken.
      default:
        dialogs_.ShowMessage(this, address + Q(texts::kDomainTakenTail), Q(texts::kDomainTakenTitle),
                             app::ui::MessageIcon::kWarning);
    }
  });
  TClientCommandDM& dm = dm_;
  const std::filesystem::path folder = system_folder_;
  watcher->setFuture(QtConcurrent::run([&dm, name, folder] {
    const TMachineRegistrationFile machine_file(folder);
    // The empty second argument is passed through as it stands.
    return CheckDomainFree(dm, name, std::string(), machine_file);
  }));
}

void TNewUserForm::done(int result) {
  if (registering_) return;  // the waiting page cannot be left
  TSkinForm::done(result);
  // Emitted after the dialog has closed with either result, as long as registration succeeded. It
  // carries the new account number and the password typed on the security page.
  if (succeeded_) emit Registered(new_account_, QString::fromStdString(Text(password_)));
}

}  // namespace corvane::net::ui
