/*
 * Runs the server-address window. Its editable list starts with the current server, and Confirm()
 * writes a trimmed, non-empty entry into the login options in memory. The entry reaches disk when
 * the login options are next saved, for example when the login window closes.
 */
#include "net/ui/form_set_server.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/text_list.h"
#include "net/account_texts.h"
#include "net/registration_rules.h"
#include "net/ui/ui_text.h"

namespace corvane::net::ui {

TFormSetServer::TFormSetServer(app::TGlobalOption& options, app::ui::UserDialogs& dialogs, QWidget* owner)
    : TSkinForm(owner), options_(options), dialogs_(dialogs), server_(new QComboBox) {
  setWindowTitle(Q(texts::kSetServerCaption));
  server_->setObjectName(QStringLiteral("server"));
  server_->setEditable(true);
  // The list holds a single item, the current server. Anything typed is read back as the current
  // text.
  server_->addItem(QString::fromStdString(options_.login.server));
  auto* ok = new QPushButton(QStringLiteral("确定(&Y)"));
  ok->setObjectName(QStringLiteral("ok"));
  ok->setDefault(true);
  connect(ok, &QPushButton::clicked, this, &TFormSetServer::Confirm);
  auto* cancel = new QPushButton(QStringLiteral("取消(&C)"));
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(ok);
  buttons->addWidget(cancel);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(new QLabel(QStringLiteral("请输入服务器地址：")));
  layout->addWidget(server_);
  layout->addLayout(buttons);
}

void TFormSetServer::Confirm() {
  // Surrounding spaces are dropped, so an entry of only spaces counts as empty.
  const std::string entry = app::Trimmed(server_->currentText().toStdString());
  if (entry.empty()) {
    dialogs_.ShowMessage(this, Q(texts::kEmptyServer), Q(texts::kEmptyServerTitle), app::ui::MessageIcon::kError);
    return;
  }
  // Only the in-memory option changes here. Saving is left to SaveLoginOptions.
  options_.login.server = entry;
  accept();
}

}  // namespace corvane::net::ui
