/*
 * Builds and drives the friend-request window. The constructor lays out read-only fields for the
 * requester and one editable reply field, and wires the three buttons. Approving either closes at
 * once when the requester is already in a group, or runs the approve action on a worker thread
 * through a QFutureWatcher; busy_ keeps the window disabled and unclosable meanwhile. Refusal
 * happens in closeEvent: the first close that comes before answered_ is set sends the reply text
 * through the refuse action.
 */
#include "contacts/ui/form_validate_fri.h"

#include <QCloseEvent>
#include <QFormLayout>
#include <QFutureWatcher>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <QtConcurrent/QtConcurrentRun>

#include "app/ui/form_corvane_msg.h"

namespace corvane::contacts::ui {
namespace {

// Every field gets the kMaxLength limit, so a longer nick name or attached text is cut to 45
// characters in the display, and the reply can be no longer than that.
QLineEdit* Field(const char* name, const QString& text, bool read_only, QWidget* parent) {
  auto* edit = new QLineEdit(text, parent);
  edit->setObjectName(QLatin1String(name));
  edit->setMaxLength(TFormValidateFri::kMaxLength);
  edit->setReadOnly(read_only);
  return edit;
}

}  // namespace

TFormValidateFri::TFormValidateFri(std::shared_ptr<TAUser> requester, const QString& attached, Actions actions,
                                   QWidget* owner)
    : TSkinForm(owner), requester_(std::move(requester)), actions_(std::move(actions)) {
  setObjectName(QStringLiteral("TFormValidateFri"));
  setWindowTitle(QStringLiteral("确认好友邀请"));
  // The window frees itself once a close is accepted; closeEvent ignoring closes while busy_ keeps
  // the window, and the watcher parented to it, alive until the worker's answer arrives.
  setAttribute(Qt::WA_DeleteOnClose);

  auto* form = new QFormLayout;
  form->addRow(QStringLiteral("帐号："),
               Field("edtAccount", QString::fromStdString(requester_->UserName).toLower(), true, this));
  form->addRow(QStringLiteral("昵称："), Field("edtNick", QString::fromStdString(requester_->NickName), true, this));
  form->addRow(QStringLiteral("附加信息："),
               Field("edtAttached", attached.isEmpty() ? QStringLiteral("没有请求消息.") : attached, true, this));
  reply_ = Field("edtReply", QString(), false, this);
  form->addRow(QStringLiteral("回复信息："), reply_);

  auto* details = new QPushButton(QStringLiteral("详细信息"), this);
  details->setObjectName(QStringLiteral("btnDetails"));
  auto* approve = new QPushButton(QStringLiteral("同意(&A)"), this);
  approve->setObjectName(QStringLiteral("btnApprove"));
  auto* refuse = new QPushButton(QStringLiteral("拒绝(&J)"), this);
  refuse->setObjectName(QStringLiteral("btnRefuse"));
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(details);
  buttons->addStretch(1);
  buttons->addWidget(approve);
  buttons->addWidget(refuse);
  auto* column = new QVBoxLayout(this);
  column->addLayout(form);
  column->addLayout(buttons);

  connect(details, &QPushButton::clicked, this, [this] {
    if (actions_.open_profile) actions_.open_profile(requester_->UserName);
  });
  connect(approve, &QPushButton::clicked, this, &TFormValidateFri::Approve);
  // Refusing is just a close; closeEvent sends the refusal.
  connect(refuse, &QPushButton::clicked, this, &QWidget::close);
}

void TFormValidateFri::Approve() {
  // A second request while one is running does nothing; the disabled window blocks clicks, and
  // this also covers a direct call.
  if (busy_) return;
  // A requester already in a group counts as approved without asking the server; answered_ is set
  // first so the close below sends no refusal.
  if (actions_.in_group && actions_.in_group(requester_->UserName)) {
    answered_ = true;
    close();
    return;
  }
  busy_ = true;
  setEnabled(false);
  auto* watcher = new QFutureWatcher<bool>(this);
  // Runs on the UI thread when the worker ends. busy_ is cleared and the window enabled before
  // anything else, so a failed approval leaves the window open for another try or a refusal.
  connect(watcher, &QFutureWatcher<bool>::finished, this, [this, watcher] {
    watcher->deleteLater();
    busy_ = false;
    setEnabled(true);
    const bool ok = watcher->result();
    emit ApprovalFinished(ok);
    if (!ok) {
      app::ui::ShowNotice(QStringLiteral("同意信息提交失败!"));
      return;
    }
    answered_ = true;
    app::ui::ShowNotice(QStringLiteral("同意成功,好友已加载到您的好友组中!"));
    close();
  });
  // The action, the requester pointer and the reply text are copied into the task, so the worker
  // reads no member or widget of the window.
  auto approve = actions_.approve;
  std::shared_ptr<TAUser> requester = requester_;
  const std::string reply = reply_->text().toStdString();
  watcher->setFuture(QtConcurrent::run([approve, requester, reply] { return approve && approve(requester, reply); }));
}

void TFormValidateFri::closeEvent(QCloseEvent* event) {
  if (busy_) {  // the server's answer to the approval decides
    event->ignore();
    return;
  }
  // answered_ is set before refuse runs, so any later close of this window cannot send a second
  // refusal.
  if (!answered_) {
    answered_ = true;
    if (actions_.refuse) actions_.refuse(*requester_, reply_->text().toStdString());
  }
  TSkinForm::closeEvent(event);
}

}  // namespace corvane::contacts::ui
