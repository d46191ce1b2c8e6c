/*
 * Shows and edits one row of a play list in a separate top-level window that Qt deletes when it
 * closes. ShowRow copies the row's storage kind, name and size into the fields and reads the ID3v1
 * tag from disk, but only for local files. Network rows get empty tag fields, and their tag group
 * and save button are disabled. Step moves through the list with wrap-around and moves the list's
 * focus along with it. SaveTag writes the edited fields back to the file. row_, the row currently
 * shown, is the state all three share.
 */
#include "media/ui/form_music_info.h"

#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "media/id3v1.h"

namespace corvane::media::ui {
namespace {

QString Q(const std::string& text) { return QString::fromStdString(text); }

// The object name lets the button be found with findChild.
QPushButton* NewButton(const char* name, const QString& text, QWidget* parent) {
  auto* button = new QPushButton(text, parent);
  button->setObjectName(QLatin1String(name));
  return button;
}

// 0 when the text is not a whole number.
int NumberOf(const QString& text) {
  bool ok = false;
  const int value = text.trimmed().toInt(&ok);
  return ok ? value : 0;
}

}  // namespace

TFormMusicInfo::TFormMusicInfo(PlayList& list, app::ui::UserDialogs& dialogs, QWidget* parent)
    : QWidget(parent, Qt::Window), list_(list), dialogs_(dialogs) {
  setObjectName(QStringLiteral("FormMusicInfo"));
  setWindowTitle(QStringLiteral("音乐文件信息"));
  // Anyone holding a pointer to this window must not use it after the window is closed.
  setAttribute(Qt::WA_DeleteOnClose);

  auto* file_form = new QFormLayout;
  kept_ = new QLabel(this);
  kept_->setObjectName(QStringLiteral("lbKept"));
  file_form->addRow(QStringLiteral("存放"), kept_);
  file_name_ = new QLineEdit(this);
  file_name_->setObjectName(QStringLiteral("edtFileName"));
  file_name_->setReadOnly(true);
  file_form->addRow(QStringLiteral("文件名"), file_name_);
  size_ = new QLineEdit(this);
  size_->setObjectName(QStringLiteral("edtSize"));
  size_->setReadOnly(true);
  file_form->addRow(QStringLiteral("大小"), size_);

  tag_group_ = new QGroupBox(QStringLiteral("ID3信息"), this);
  tag_group_->setObjectName(QStringLiteral("grpId3"));
  tag_form_ = new QFormLayout(tag_group_);
  // NewField adds rows to tag_form_, so it has to be called after tag_form_ is created. Each
  // maximum length limits how many characters the user can type in that field.
  title_ = NewField("edtTitle", QStringLiteral("标题"), 30);
  artist_ = NewField("edtArtist", QStringLiteral("艺术家"), 30);
  album_ = NewField("edtAlbum", QStringLiteral("专辑"), 30);
  year_ = NewField("edtYear", QStringLiteral("年份"), 4);
  comment_ = NewField("edtComment", QStringLiteral("备注"), 29);
  track_ = NewField("edtTrack", QStringLiteral("音轨"), 3);
  genre_ = NewField("edtGenre", QStringLiteral("流派"), 3);

  QPushButton* previous = NewButton("btnPrevious", QStringLiteral("上一首"), this);
  QPushButton* next = NewButton("btnNext", QStringLiteral("下一首"), this);
  save_ = NewButton("btnModify", QStringLiteral("修改(&E)"), this);
  QPushButton* close_button = NewButton("btnClose", QStringLiteral("关闭(&C)"), this);
  connect(previous, &QPushButton::clicked, this, [this] { Step(-1); });
  connect(next, &QPushButton::clicked, this, [this] { Step(1); });
  connect(save_, &QPushButton::clicked, this, &TFormMusicInfo::SaveTag);
  connect(close_button, &QPushButton::clicked, this, &QWidget::close);

  auto* buttons = new QHBoxLayout;
  for (QPushButton* button : {previous, next, save_, close_button}) buttons->addWidget(button);
  auto* rows = new QVBoxLayout(this);
  rows->addLayout(file_form);
  rows->addWidget(tag_group_);
  rows->addLayout(buttons);

  // A negative Focused() means no row has the focus, so row 0 is shown instead. With an empty list
  // ShowRow changes nothing and row_ stays -1.
  ShowRow(list_.Focused() >= 0 ? list_.Focused() : 0);
}

QLineEdit* TFormMusicInfo::NewField(const char* name, const QString& caption, int max_length) {
  auto* edit = new QLineEdit(tag_group_);
  edit->setObjectName(QLatin1String(name));
  edit->setMaxLength(max_length);
  tag_form_->addRow(caption, edit);
  return edit;
}

void TFormMusicInfo::ShowRow(int row) {
  // An out-of-range row is ignored, leaving the previous display and row_ as they were.
  if (row < 0 || row >= list_.Count()) return;
  row_ = row;
  const TAMusic& item = list_.Items()[static_cast<std::size_t>(row)];
  kept_->setText(item.local ? QStringLiteral("本地存放") : QStringLiteral("网络存放"));
  kept_->setStyleSheet(item.local ? QStringLiteral("color: black") : QStringLiteral("color: red"));
  tag_group_->setEnabled(item.local);
  save_->setEnabled(item.local);
  file_name_->setText(Q(item.local ? item.path : item.name));
  size_->setText(QString::number(item.size));
  // For network rows the disk is never read. A default tag leaves every text field empty.
  const Id3v1Tag tag = item.local ? ReadId3v1(item.path) : Id3v1Tag{};
  title_->setText(Q(tag.title));
  artist_->setText(Q(tag.artist));
  album_->setText(Q(tag.album));
  year_->setText(Q(tag.year));
  comment_->setText(Q(tag.comment));
  // A local file shows its track and genre numbers even when they are 0. A network row shows
  // blanks instead.
  track_->setText(item.local ? QString::number(tag.track) : QString());
  genre_->setText(item.local ? QString::number(tag.genre) : QString());
}

void TFormMusicInfo::Step(int offset) {
  const int count = list_.Count();
  // With zero or one row there is nothing to step to, so the focus is left alone.
  if (count < 2) return;
  // The double modulo keeps the result non-negative. For example, with row_ 0, offset -1 and count
  // 5: -1 % 5 is -1, -1 + 5 is 4, and 4 % 5 is 4, so the last row is shown. If row_ is still -1,
  // an offset of 1 gives row 0.
  const int row = ((row_ + offset) % count + count) % count;
  // The list's focus is moved before the row is shown, so the two stay in step.
  list_.Focus(row);
  ShowRow(row);
}

void TFormMusicInfo::SaveTag() {
  if (row_ < 0 || row_ >= list_.Count()) return;
  // This is a mutable reference into the list, so a successful write can update the row in place.
  TAMusic& item = list_.Items()[static_cast<std::size_t>(row_)];
  if (!item.local) return;
  // The year stays as text. Track and genre go through NumberOf, so a field that is not a number
  // is saved as 0.
  const Id3v1Tag tag{.title = title_->text().toStdString(),
                     .artist = artist_->text().toStdString(),
                     .album = album_->text().toStdString(),
                     .year = year_->text().toStdString(),
                     .comment = comment_->text().toStdString(),
                     .track = NumberOf(track_->text()),
                     .genre = NumberOf(genre_->text())};
  // A write that fails is said so, not reported as done.
  if (!WriteId3v1(item.path, tag)) {
    dialogs_.ShowMessage(this, QStringLiteral("修改失败!"), QStringLiteral("出错"), app::ui::MessageIcon::kError);
    return;
  }
  // Only the row's artist and album are refreshed from the saved tag. Its other fields keep their
  // earlier values.
  item.artist = tag.artist;
  item.album = tag.album;
  dialogs_.ShowMessage(this, QStringLiteral("修改成功!"), QStringLiteral("成功"), app::ui::MessageIcon::kInformation);
}

}  // namespace corvane::media::ui
