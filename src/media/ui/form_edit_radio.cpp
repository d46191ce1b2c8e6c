/*
 * Builds a modal form for one radio station with editable title, stream address and programme-page
 * fields, plus a date row that starts hidden. SetStation fills the fields and decides whether the
 * date row shows, and Station reads them back. The OK button goes through accept, which keeps the
 * dialog open while the title or address is blank. The visit button passes the trimmed programme
 * address to the open_page callback given to the constructor.
 */
#include "media/ui/form_edit_radio.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace corvane::media::ui {
namespace {

// Converts with QString::fromStdString, which treats the bytes as UTF-8.
QString Q(const std::string& text) { return QString::fromStdString(text); }

}  // namespace

TFormEditRadio::TFormEditRadio(app::ui::UserDialogs& dialogs, std::function<void(const QString& address)> open_page,
                               QWidget* parent)
    : QDialog(parent), dialogs_(dialogs) {
  setObjectName(QStringLiteral("FormEditRadio"));
  setWindowTitle(QStringLiteral("修改电台信息"));
  auto* form = new QFormLayout;
  title_ = new QLineEdit(this);
  title_->setObjectName(QStringLiteral("EdtTitle"));
  form->addRow(QStringLiteral("电台标题："), title_);
  url_ = new QLineEdit(this);
  url_->setObjectName(QStringLiteral("EdtUrl"));
  form->addRow(QStringLiteral("播放网址："), url_);
  menu_ = new QLineEdit(this);
  menu_->setObjectName(QStringLiteral("edtMenu"));
  auto* visit = new QPushButton(QStringLiteral("访问"), this);
  visit->setObjectName(QStringLiteral("btnVisit"));
  // The callback is moved into the lambda, so the connection owns it. An empty callback or a blank
  // programme address makes the click do nothing.
  connect(visit, &QPushButton::clicked, this, [this, open_page = std::move(open_page)] {
    if (open_page && !menu_->text().trimmed().isEmpty()) open_page(menu_->text().trimmed());
  });
  auto* menu_row = new QHBoxLayout;
  menu_row->addWidget(menu_, 1);
  menu_row->addWidget(visit);
  form->addRow(QStringLiteral("节目表网址："), menu_row);
  time_caption_ = new QLabel(QStringLiteral("加入日期："), this);
  time_ = new QLabel(this);
  time_->setObjectName(QStringLiteral("lbTime"));
  form->addRow(time_caption_, time_);
  // The caption and value stay hidden until SetStation is called with show_time set to true.
  time_caption_->setVisible(false);
  time_->setVisible(false);

  ok_ = new QPushButton(QStringLiteral("确 定"), this);
  ok_->setObjectName(QStringLiteral("btnOk"));
  ok_->setDefault(true);
  auto* cancel = new QPushButton(QStringLiteral("取 消"), this);
  cancel->setObjectName(QStringLiteral("btnCancel"));
  connect(ok_, &QPushButton::clicked, this, &TFormEditRadio::accept);
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(ok_);
  buttons->addWidget(cancel);

  auto* layout = new QVBoxLayout(this);
  layout->addLayout(form);
  layout->addLayout(buttons);
  // The width is fixed at 420 and the height is taken from the layout's size hint, so the rows are
  // never squeezed.
  resize(420, sizeHint().height());
}

void TFormEditRadio::SetStation(const TARadio& station, bool show_time) {
  title_->setText(Q(station.title));
  url_->setText(Q(station.url));
  menu_->setText(Q(station.menu));
  // The date text is set even when its row is hidden, so Station hands the same date back
  // unchanged.
  time_->setText(Q(station.time));
  time_caption_->setVisible(show_time);
  time_->setVisible(show_time);
}

TARadio TFormEditRadio::Station() const {
  // Title, address and programme page are trimmed, but the date label's text is copied as it is.
  // The four values are positional, so they must follow TARadio's member order.
  return TARadio{title_->text().trimmed().toStdString(), url_->text().trimmed().toStdString(),
                 menu_->text().trimmed().toStdString(), time_->text().toStdString()};
}

void TFormEditRadio::SetOkEnabled(bool enabled) { ok_->setEnabled(enabled); }

void TFormEditRadio::accept() {
  // A title or address made only of spaces counts as blank. After the warning the dialog stays
  // open with the user's input kept.
  if (title_->text().trimmed().isEmpty() || url_->text().trimmed().isEmpty()) {
    dialogs_.ShowMessage(this, QStringLiteral("\"电台标题\"和\"播放网址\"不能为空!"), QStringLiteral("错误"),
                         app::ui::MessageIcon::kWarning);
    return;
  }
  QDialog::accept();
}

}  // namespace corvane::media::ui
