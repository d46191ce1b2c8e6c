/*
 * Shows one account's profile in a two-tab window and, for the user's own account, lets them edit
 * it. OpenProfile builds the window hidden and calls Load, which runs actions_.load on a worker
 * thread and fills the controls back on the UI thread. The window is shown only after a first load
 * succeeds and is deleted if that load fails. ApplyMode sets each field editable or read-only, and
 * shows or hides the security tab, according to OwnMode. Update either reloads the profile or
 * checks the edit with CheckProfileEdit and sends it through actions_.update on a worker thread;
 * busy_ and a disabled window stop a second load or update from starting meanwhile.
 */
#include "contacts/ui/user_info_form.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDate>
#include <QFormLayout>
#include <QFutureWatcher>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QLocale>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QVBoxLayout>
#include <QtConcurrent/QtConcurrentRun>

#include "app/region_table.h"
#include "app/status_names.h"
#include "app/ui/form_corvane_msg.h"
#include "contacts/user_profile.h"

namespace corvane::contacts::ui {
namespace {

// Q and S convert between std::string and QString using Qt's UTF-8 conversions.
QString Q(const std::string& text) { return QString::fromStdString(text); }
std::string S(const QString& text) { return text.toStdString(); }

constexpr const char* kQuestions[] = {"你在哪所中学读初中？", "你的宠物叫什么名字？", "你最喜欢的音乐是？",
                                      "你最喜欢的球队是？",   "你最喜欢的书是？",     "你最好的朋友是？",
                                      "你的出生年月是？",     "你爱人的名字是？",     "你父亲的名字是？",
                                      "你母亲的名字是？"};
constexpr const char* kPolicies[] = {"需要身份验证才能把我加为好友", "允许任何人把我加为好友",
                                     "不允许任何人把我加为好友"};

QLineEdit* Edit(const char* name, int limit, QWidget* parent) {
  auto* edit = new QLineEdit(parent);
  edit->setObjectName(QLatin1String(name));
  edit->setMaxLength(limit);
  return edit;
}

// The combo is editable so free text can be typed, but NoInsert keeps typed text out of the item
// list; the length limit applies to the typed text.
QComboBox* Combo(const char* name, int limit, QWidget* parent) {
  auto* combo = new QComboBox(parent);
  combo->setObjectName(QLatin1String(name));
  combo->setEditable(true);
  combo->lineEdit()->setMaxLength(limit);
  combo->setInsertPolicy(QComboBox::NoInsert);
  return combo;
}

QLineEdit* PasswordEdit(const char* name, QWidget* parent) {
  QLineEdit* edit = Edit(name, 16, parent);
  edit->setEchoMode(QLineEdit::Password);
  return edit;
}

// Selects the matching list item when there is one, then sets the edit text anyway, so a value
// missing from the list is still shown.
void SetComboText(QComboBox* combo, const QString& text) {
  const int index = combo->findText(text);
  if (index >= 0) combo->setCurrentIndex(index);
  combo->setEditText(text);
}

}  // namespace

TUserInfoForm* TUserInfoForm::OpenProfile(Actions actions, app::ui::UserDialogs& dialogs, const std::string& account,
                                          const std::string& password) {
  // Load(true) decides the window's fate: it is shown when the profile arrives and scheduled for
  // deletion when loading fails, so the returned pointer becomes dangling after a failed load.
  auto* window = new TUserInfoForm(std::move(actions), dialogs, account, password);
  window->Load(true);
  return window;
}

TUserInfoForm::TUserInfoForm(Actions actions, app::ui::UserDialogs& dialogs, const std::string& account,
                             const std::string& password)
    : TSkinForm(nullptr), actions_(std::move(actions)), dialogs_(dialogs), account_(account), password_(password) {
  setObjectName(QStringLiteral("TUserInfoForm"));
  setWindowTitle(QStringLiteral("用户资料"));
  setAttribute(Qt::WA_DeleteOnClose);
  tabs_ = new QTabWidget(this);
  tabs_->addTab(BuildBasicPage(), QStringLiteral("基本信息"));
  // Kept in a member so ApplyMode can hide this tab and ShowRefusal can switch to it.
  security_page_ = BuildSecurityPage();
  tabs_->addTab(security_page_, QStringLiteral("安全信息"));

  update_ = new QPushButton(QStringLiteral("更新(&R)"), this);
  update_->setObjectName(QStringLiteral("btnUpdate"));
  auto* close_button = new QPushButton(QStringLiteral("关闭(&C)"), this);
  close_button->setObjectName(QStringLiteral("btnClose"));
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(update_);
  buttons->addWidget(close_button);
  auto* column = new QVBoxLayout(this);
  column->addWidget(tabs_, 1);
  column->addLayout(buttons);
  connect(update_, &QPushButton::clicked, this, &TUserInfoForm::Update);
  connect(close_button, &QPushButton::clicked, this, &QWidget::close);

  // A new window starts in China with the first province's cities.
  country_->addItem(QString::fromUtf8(app::kHomeCountry));
  country_->setCurrentIndex(0);
  FillProvinces();
  // ApplyMode runs last because it touches controls on both pages and resets the security check
  // boxes.
  ApplyMode();
  tabs_->setCurrentIndex(0);
}

QWidget* TUserInfoForm::BuildBasicPage() {
  auto* page = new QWidget;
  user_name_ = Edit("edtUserName", 20, page);
  nick_name_ = Edit("edtNickName", 20, page);
  status_ = Edit("EdtUserSta", 20, page);
  country_ = Combo("edtCountry", 20, page);
  age_ = Edit("edtAge", 4, page);
  sex_ = Combo("edtSex", 4, page);
  sex_->addItems({QStringLiteral("男"), QStringLiteral("女")});
  province_ = Combo("edtProvince", 8, page);
  city_ = Combo("edtCity", 8, page);
  true_name_ = Edit("edtTrueName", 14, page);
  mobile_ = Edit("edtMoveTel", 20, page);
  email_ = Edit("edtEmail", 90, page);
  address_ = Edit("edtAdress", 100, page);
  description_ = new QPlainTextEdit(page);
  description_->setObjectName(QStringLiteral("edtGerenshuoming"));
  reg_date_ = Edit("EdtRegDate", 40, page);
  web_name_ = Edit("EdtWebName", 200, page);
  visit_ = new QPushButton(QStringLiteral("访问"), page);
  visit_->setObjectName(QStringLiteral("btnVisit"));

  // Changing the country refills the provinces and, through FillProvinces, the cities; changing
  // the province refills only the cities.
  connect(country_, &QComboBox::currentTextChanged, this, [this] { FillProvinces(); });
  connect(province_, &QComboBox::currentTextChanged, this, [this] { FillCities(); });
  // textEdited fires only on user edits, so the setText call here does not trigger this handler
  // again.
  connect(email_, &QLineEdit::textEdited, this, [this](const QString& text) {
    if (text != text.toLower()) email_->setText(text.toLower());
  });
  // Truncating emits textChanged again, but on that second pass the text is within kMaxDescription
  // and nothing more happens.
  connect(description_, &QPlainTextEdit::textChanged, this, [this] {
    const QString text = description_->toPlainText();
    if (text.size() > kMaxDescription) description_->setPlainText(text.left(kMaxDescription));
  });
  connect(visit_, &QPushButton::clicked, this, [this] {
    // Nothing is opened when the field is empty or shows the no-site text.
    if (web_name_->text() == QString::fromUtf8(kNoSiteText) || web_name_->text().isEmpty()) return;
    if (actions_.open_site) actions_.open_site(web_name_->text());
  });

  auto* policy_box = new QGroupBox(QStringLiteral("身份验证"), page);
  auto* policy_column = new QVBoxLayout(policy_box);
  policy_ = new QButtonGroup(this);
  // Button ids 0, 1 and 2 follow kPolicies, so a profile's add_policy checks the button with the
  // same id, and checkedId reads that id back.
  for (int i = 0; i < 3; ++i) {
    auto* button = new QRadioButton(QString::fromUtf8(kPolicies[i]), policy_box);
    button->setObjectName(QStringLiteral("rbPolicy%1").arg(i));
    policy_->addButton(button, i);
    policy_column->addWidget(button);
  }

  auto* form = new QFormLayout;
  form->addRow(QStringLiteral("帐号："), user_name_);
  form->addRow(QStringLiteral("昵称："), nick_name_);
  form->addRow(QStringLiteral("状态："), status_);
  form->addRow(QStringLiteral("国家/地区："), country_);
  form->addRow(QStringLiteral("年龄："), age_);
  form->addRow(QStringLiteral("性别："), sex_);
  form->addRow(QStringLiteral("省份："), province_);
  form->addRow(QStringLiteral("城市："), city_);
  form->addRow(QStringLiteral("真实姓名："), true_name_);
  form->addRow(QStringLiteral("手机："), mobile_);
  form->addRow(QStringLiteral("电子邮件："), email_);
  form->addRow(QStringLiteral("地址："), address_);
  form->addRow(QStringLiteral("个人说明："), description_);
  form->addRow(QStringLiteral("注册日期："), reg_date_);
  auto* site_row = new QHBoxLayout;
  site_row->addWidget(web_name_, 1);
  site_row->addWidget(visit_);
  form->addRow(QStringLiteral("个人网站："), site_row);
  auto* column = new QVBoxLayout(page);
  column->addLayout(form);
  column->addWidget(policy_box);
  return page;
}

QWidget* TUserInfoForm::BuildSecurityPage() {
  auto* page = new QWidget;
  change_password_ = new QCheckBox(QStringLiteral("修改密码"), page);
  change_password_->setObjectName(QStringLiteral("chkChangePassword"));
  old_password_ = PasswordEdit("edtOldPassword", page);
  new_password_ = PasswordEdit("edtNewPassword", page);
  confirm_password_ = PasswordEdit("edtConfirmPassword", page);
  change_protection_ = new QCheckBox(QStringLiteral("修改密码保护"), page);
  change_protection_->setObjectName(QStringLiteral("chkChangeProtection"));
  card_id_ = Edit("EdtCardID", 50, page);
  question_ = new QComboBox(page);
  question_->setObjectName(QStringLiteral("cmbPWQuestion"));
  for (const char* text : kQuestions) question_->addItem(QString::fromUtf8(text));
  answer_ = Edit("edtPWResult", 50, page);
  change_id_ = new QCheckBox(QStringLiteral("修改证件号"), page);
  change_id_->setObjectName(QStringLiteral("chkChangeId"));
  new_card_id_ = Edit("EdtNewCardID", 50, page);

  // The three password fields can be used only while this box is checked; ApplyMode starts them
  // disabled.
  connect(change_password_, &QCheckBox::toggled, this, [this](bool on) {
    for (QLineEdit* edit : {old_password_, new_password_, confirm_password_}) edit->setEnabled(on);
  });
  connect(change_protection_, &QCheckBox::toggled, this, &TUserInfoForm::OnProtectionToggled);
  connect(change_id_, &QCheckBox::toggled, this, &TUserInfoForm::OnChangeIdToggled);

  auto* form = new QFormLayout(page);
  form->addRow(change_password_);
  form->addRow(QStringLiteral("旧密码："), old_password_);
  form->addRow(QStringLiteral("新密码："), new_password_);
  form->addRow(QStringLiteral("确  认："), confirm_password_);
  form->addRow(change_protection_);
  form->addRow(QStringLiteral("证件号："), card_id_);
  form->addRow(QStringLiteral("密码提示问题："), question_);
  form->addRow(QStringLiteral("新答案："), answer_);
  form->addRow(change_id_);
  form->addRow(QStringLiteral("新证件号："), new_card_id_);
  return page;
}

void TUserInfoForm::ApplyMode() {
  const bool own = OwnMode();
  tabs_->setTabVisible(tabs_->indexOf(security_page_), own);
  QPalette grey = palette();
  grey.setColor(QPalette::Base, QColor::fromRgb(kReadOnlyColor));
  // Read-only controls get the window palette with its Base colour replaced by kReadOnlyColor.
  // Editable controls get the plain palette back, so switching modes removes the grey.
  const auto style = [&](QWidget* control, bool editable) {
    control->setPalette(editable ? palette() : grey);
  };
  for (QLineEdit* edit : {nick_name_, age_, true_name_, mobile_, email_, address_}) {
    edit->setReadOnly(!own);
    style(edit, own);
  }
  for (QComboBox* combo : {country_, sex_, province_, city_}) {
    combo->setEnabled(own);
    style(combo, own);
  }
  description_->setReadOnly(!own);
  style(description_, own);
  for (QAbstractButton* button : policy_->buttons()) button->setEnabled(own);
  // Account, status, registration date and web site are read-only in both modes.
  for (QLineEdit* edit : {user_name_, status_, reg_date_, web_name_}) {
    edit->setReadOnly(true);
    style(edit, false);
  }
  change_password_->setChecked(false);
  for (QLineEdit* edit : {old_password_, new_password_, confirm_password_}) edit->setEnabled(false);
  change_protection_->setChecked(false);
  // Called directly because setChecked(false) emits toggled only when the box was checked, and the
  // dependent fields must be disabled either way.
  OnProtectionToggled(false);
}

void TUserInfoForm::FillProvinces() {
  // province_'s signals are blocked while its list is rebuilt, so clear and addItem do not each
  // run FillCities. The kept province is selected again when the new country also lists it;
  // otherwise the first province is chosen. FillCities then runs once for the final choice.
  const QString keep = province_->currentText();
  QSignalBlocker block(province_);
  province_->clear();
  for (const std::string& province : app::ProvincesOf(S(country_->currentText()))) province_->addItem(Q(province));
  if (province_->count() > 0) province_->setCurrentIndex(0);
  if (!keep.isEmpty() && province_->findText(keep) >= 0) province_->setCurrentIndex(province_->findText(keep));
  FillCities();
}

void TUserInfoForm::FillCities() {
  QSignalBlocker block(city_);
  city_->clear();
  // With no provinces the city list stays empty.
  if (province_->count() == 0) return;
  for (const std::string& city : app::CitiesOf(S(province_->currentText()))) city_->addItem(Q(city));
}

void TUserInfoForm::OnProtectionToggled(bool on) {
  // Turning protection on or off always unchecks "change ID" with its signals blocked, so
  // OnChangeIdToggled's message does not appear, and it leaves the new-ID field disabled.
  for (QWidget* control : std::initializer_list<QWidget*>{card_id_, question_, answer_, change_id_})
    control->setEnabled(on);
  {
    QSignalBlocker block(change_id_);
    change_id_->setChecked(false);
  }
  new_card_id_->setEnabled(false);
  if (!on) return;
  // The reminder about an empty ID number appears only when the own-ID callback exists and returns
  // an empty string.
  if (actions_.own_id_number && actions_.own_id_number().empty()) {
    dialogs_.ShowMessage(this, QStringLiteral("您的证件号码为空,请输入一个新的证件号以备以后修改密码提示使用."),
                         QStringLiteral("提示"), app::ui::MessageIcon::kInformation);
  }
  card_id_->setFocus();
}

void TUserInfoForm::OnChangeIdToggled(bool on) {
  // Refuses to turn on while the stored ID number is empty. The box is unchecked again with
  // signals blocked so this handler is not re-entered, and the new-ID field stays disabled.
  if (on && actions_.own_id_number && actions_.own_id_number().empty()) {
    dialogs_.ShowMessage(this, QStringLiteral("您的证件号码为空,不需要修改."), QStringLiteral("提示"),
                         app::ui::MessageIcon::kInformation);
    QSignalBlocker block(change_id_);
    change_id_->setChecked(false);
    on = false;
  }
  new_card_id_->setEnabled(on);
}

void TUserInfoForm::Load(bool first) {
  busy_ = true;
  setEnabled(false);
  // The watcher is a child of the window, and the finished handler schedules its deletion once the
  // result has been read.
  auto* watcher = new QFutureWatcher<std::optional<LoadedProfile>>(this);
  connect(watcher, &QFutureWatcher<std::optional<LoadedProfile>>::finished, this, [this, watcher, first] {
    watcher->deleteLater();
    busy_ = false;
    setEnabled(true);
    const std::optional<LoadedProfile> loaded = watcher->result();
    // A failed load always emits Loaded(false), but only a first load shows a notice and deletes
    // the window; a failed reload keeps the values already shown.
    if (!loaded) {
      emit Loaded(false);
      if (first) {
        app::ui::ShowNotice(QStringLiteral("向服务器读取用户数据出错!"));
        deleteLater();
      }
      return;
    }
    Fill(*loaded);
    // actions_.loaded is called only for other people's profiles, with the account and whether the
    // status changed.
    if (!loaded->own && actions_.loaded) actions_.loaded(account_, loaded->status_changed);
    if (first) show();
    emit Loaded(true);
  });
  // The callback, account and password are copied into the worker's lambda so the worker thread
  // never reads members of the window.
  auto load = actions_.load;
  const std::string account = account_;
  const std::string password = password_;
  watcher->setFuture(QtConcurrent::run([load, account, password]() -> std::optional<LoadedProfile> {
    // Without a load callback the result is nullopt, which the finished handler treats as a failed
    // load.
    return load ? load(account, password) : std::nullopt;
  }));
}

void TUserInfoForm::Fill(const LoadedProfile& loaded) {
  const UserProfile& p = loaded.profile;
  // The nick name as loaded is kept to be passed to actions_.update along with the edit, and the
  // picture is carried unchanged into CurrentEdit.
  nick_at_opening_ = p.nick_name;
  picture_ = loaded.picture;
  // An empty user name in the profile falls back to the account the window was opened for.
  user_name_->setText(Q(p.user_name.empty() ? account_ : p.user_name));
  nick_name_->setText(Q(p.nick_name));
  email_->setText(Q(p.email).toLower());
  SetComboText(country_, Q(p.country));
  // Provinces are refilled for the loaded country before the province is set, and cities for that
  // province before the city is set, so each SetComboText can find its item.
  FillProvinces();
  age_->setText(Q(p.age));
  SetComboText(sex_, Q(p.sex));
  SetComboText(province_, Q(p.province));
  FillCities();
  SetComboText(city_, Q(p.city));
  true_name_->setText(Q(p.true_name));
  mobile_->setText(Q(p.mobile));
  address_->setText(Q(p.address));
  card_id_->clear();
  description_->setPlainText(Q(p.description));
  status_->setText(Q(app::StatusDisplayText(p.status)));
  // An add_policy with no matching button leaves the previous choice checked.
  if (QAbstractButton* button = policy_->button(p.add_policy)) button->setChecked(true);
  if (OwnMode()) {
    for (QLineEdit* edit : {old_password_, new_password_, confirm_password_}) edit->clear();
    // A question index outside the list selects the first question.
    question_->setCurrentIndex(p.question >= 0 && p.question < question_->count() ? p.question : 0);
    answer_->clear();
  }
  const RegistrationInfo registration = ParseRegistration(p.registration);
  // A day number of 0 or less leaves the registration date empty. Otherwise it is converted to a
  // calendar date and shown in the system's short date format.
  if (registration.day_number > 0) {
    const CivilDate date = DateOfDayNumber(registration.day_number);
    reg_date_->setText(QLocale::system().toString(QDate(date.year, date.month, date.day), QLocale::ShortFormat));
  } else {
    reg_date_->clear();
  }
  web_name_->setText(Q(SiteAddressText(registration.site_name, S(actions_.site_domain))));
}

ProfileEdit TUserInfoForm::CurrentEdit() const {
  ProfileEdit edit;
  edit.nick_name = S(nick_name_->text());
  edit.email = S(email_->text());
  edit.country = S(country_->currentText());
  edit.age = S(age_->text());
  edit.sex = S(sex_->currentText());
  edit.province = S(province_->currentText());
  edit.city = S(city_->currentText());
  edit.true_name = S(true_name_->text());
  edit.mobile = S(mobile_->text());
  edit.address = S(address_->text());
  edit.description = S(description_->toPlainText());
  // checkedId gives -1 when no policy button is checked.
  edit.add_policy = policy_->checkedId();
  edit.picture = picture_;
  // Every field is read, including disabled ones, and the change_* flags are sent along with them.
  edit.change_password = change_password_->isChecked();
  edit.old_password = S(old_password_->text());
  edit.new_password = S(new_password_->text());
  edit.confirm_password = S(confirm_password_->text());
  edit.change_protection = change_protection_->isChecked();
  edit.id_number = S(card_id_->text());
  edit.question = question_->currentIndex();
  edit.answer = S(answer_->text());
  edit.change_id = change_id_->isChecked();
  edit.new_id_number = S(new_card_id_->text());
  return edit;
}

void TUserInfoForm::ShowRefusal(const ProfileRefusal& refusal) {
  // A kNotice refusal is shown as a notice. Any other style opens a message box, which uses the
  // error icon only when the title is "出错".
  if (refusal.style == RefusalStyle::kNotice) {
    app::ui::ShowNotice(Q(refusal.message));
  } else {
    dialogs_.ShowMessage(this, Q(refusal.message), Q(refusal.title),
                         refusal.title == "出错" ? app::ui::MessageIcon::kError : app::ui::MessageIcon::kInformation);
  }
  QLineEdit* focus = nullptr;
  switch (refusal.focus) {
    case ProfileFocus::kOldPassword:
      // Only the old-password case switches to the security tab; the other cases just move focus
      // to their field.
      tabs_->setCurrentWidget(security_page_);
      focus = old_password_;
      break;
    case ProfileFocus::kNewPassword: focus = new_password_; break;
    case ProfileFocus::kIdNumber: focus = card_id_; break;
    case ProfileFocus::kAnswer: focus = answer_; break;
    case ProfileFocus::kNewIdNumber: focus = new_card_id_; break;
  }
  if (focus) focus->setFocus();
}

void TUserInfoForm::Update() {
  // A click while a load or update is running is ignored.
  if (busy_) return;
  if (!OwnMode()) {
    // For someone else's profile the button reads it again instead of sending anything.
    Load(false);
    return;
  }
  const ProfileEdit edit = CurrentEdit();
  // The stored password and ID number come from the callbacks when they exist. Without them, the
  // password the window was opened with and an empty ID are used.
  const std::string own_password = actions_.own_password ? actions_.own_password() : password_;
  const std::string own_id = actions_.own_id_number ? actions_.own_id_number() : std::string();
  if (const std::optional<ProfileRefusal> refusal = CheckProfileEdit(edit, own_password, own_id)) {
    ShowRefusal(*refusal);
    return;
  }
  busy_ = true;
  setEnabled(false);
  auto* watcher = new QFutureWatcher<TProfileClient::Outcome>(this);
  // The edit is captured by value so the handler passes on the new password from the edit that was
  // actually sent.
  connect(watcher, &QFutureWatcher<TProfileClient::Outcome>::finished, this, [this, watcher, edit] {
    watcher->deleteLater();
    busy_ = false;
    setEnabled(true);
    const TProfileClient::Outcome outcome = watcher->result();
    emit UpdateFinished(outcome.accepted);
    // A refusal is shown before the accepted flag is checked. With no refusal and no acceptance, a
    // generic failure notice appears. On success the handler reports the new password (empty when
    // unchanged) and whether the nick changed, then closes the window.
    if (outcome.refusal) {
      ShowRefusal(*outcome.refusal);
      return;
    }
    if (!outcome.accepted) {
      app::ui::ShowNotice(QStringLiteral("修改信息失败!"));
      return;
    }
    if (actions_.updated)
      actions_.updated(edit.change_password ? edit.new_password : std::string(), outcome.nick_changed);
    app::ui::ShowNotice(QStringLiteral("服务器已经接受了您修改的信息!"));
    close();
  });
  auto update = actions_.update;
  const std::string nick_at_opening = nick_at_opening_;
  watcher->setFuture(QtConcurrent::run([update, edit, nick_at_opening] {
    // Without an update callback a default-constructed Outcome is returned.
    return update ? update(edit, nick_at_opening) : TProfileClient::Outcome{};
  }));
}

}  // namespace corvane::contacts::ui
