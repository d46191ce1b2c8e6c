/*
 * A dialog asking for a network item's file name and size. Confirm checks both through Name and
 * Size, which read the edits afresh on each call, and accepts only when both checks pass.
 * Otherwise it shows a warning through the given UserDialogs and the window stays open.
 */
#include "media/ui/form_add_online_music.h"

#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "media/media_files.h"

namespace corvane::media::ui {

TFormAddOnlineMusic::TFormAddOnlineMusic(app::ui::UserDialogs& dialogs, QWidget* parent)
    : QDialog(parent), dialogs_(dialogs), name_(new QLineEdit(this)), size_(new QLineEdit(this)) {
  setObjectName(QStringLiteral("FormAddOnlineMusic"));
  setWindowTitle(QStringLiteral("增加在线试听文件"));
  name_->setObjectName(QStringLiteral("edtFileName"));
  size_->setObjectName(QStringLiteral("edtFileSize"));
  auto* ok = new QPushButton(QStringLiteral("确定"), this);
  ok->setObjectName(QStringLiteral("okButton"));
  auto* cancel = new QPushButton(QStringLiteral("取消"), this);
  cancel->setObjectName(QStringLiteral("cancelButton"));
  connect(ok, &QPushButton::clicked, this, &TFormAddOnlineMusic::Confirm);
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
  auto* grid = new QGridLayout(this);
  grid->addWidget(new QLabel(QStringLiteral("文件名:"), this), 0, 0);
  grid->addWidget(name_, 0, 1, 1, 2);
  grid->addWidget(new QLabel(QStringLiteral("文件大小:"), this), 1, 0);
  grid->addWidget(size_, 1, 1, 1, 2);
  grid->addWidget(ok, 2, 1);
  grid->addWidget(cancel, 2, 2);
}

std::string TFormAddOnlineMusic::Name() const {
  QString name = name_->text().trimmed();
  // Keeps what follows the last '/' or '\\', whichever comes later, so "C:\music/a.mp3" gives
  // "a.mp3". With neither present, lastIndexOf gives -1 and mid(0) keeps the whole name.
  name = name.mid(std::max(name.lastIndexOf(QLatin1Char('/')), name.lastIndexOf(QLatin1Char('\\'))) + 1);
  return name.toStdString();
}

// toLongLong yields 0 on text that is not a number, so such input fails Confirm's size check.
std::int64_t TFormAddOnlineMusic::Size() const { return size_->text().trimmed().toLongLong(); }

void TFormAddOnlineMusic::Confirm() {
  if (Name().empty() || Size() <= 0) {
    dialogs_.ShowMessage(this, QStringLiteral("新增错误,文件名不能为空,文件大小得大于0!"), QStringLiteral("数据错误"),
                         app::ui::MessageIcon::kWarning);
    return;
  }
  // Reached only with a nonempty name and a positive size, so this warning never stands in for the
  // first one.
  if (!CanListenOnline(Name(), Size())) {
    dialogs_.ShowMessage(this, QStringLiteral("此文件后缀名不支持在线试听或文件大于30M,不能进行增加!"),
                         QStringLiteral("不能增加"), app::ui::MessageIcon::kWarning);
    return;
  }
  accept();
}

}  // namespace corvane::media::ui
