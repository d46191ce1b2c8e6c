/*
 * Builds the upload-type dialog: the file name, two radio buttons with the first checked, a lyric
 * box capped while typing, and an OK button that accepts. Callers read SongType and Lyric once the
 * dialog has closed.
 */
#include "upload/ui/form_sel_up_type.h"

#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "upload/upload_rules.h"

namespace corvane::upload::ui {

TFormSelUpType::TFormSelUpType(const QString& file_name, QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("FormSelUpType"));
  setWindowTitle(QStringLiteral("选择上传类型"));
  auto* layout = new QVBoxLayout(this);
  auto* name = new QLabel(file_name);
  name->setObjectName(QStringLiteral("fileName"));
  layout->addWidget(name);
  layout->addWidget(new QLabel(QStringLiteral("请选择您上传的文件类型：")));
  liked_ = new QRadioButton(QStringLiteral("我喜欢的歌曲或我的音乐作品(&G)"));
  liked_->setObjectName(QStringLiteral("likedSong"));
  // The layout makes both buttons children of the dialog, so Qt's auto-exclusivity lets only one
  // be checked, and SongType is 0 unless the user picks the cover button.
  liked_->setChecked(true);
  cover_ = new QRadioButton(QStringLiteral("我翻唱的歌曲(&M)"));
  cover_->setObjectName(QStringLiteral("coverSong"));
  layout->addWidget(liked_);
  layout->addWidget(cover_);
  layout->addWidget(new QLabel(QStringLiteral("歌词简介(800字以内)：")));
  lyric_ = new QPlainTextEdit;
  lyric_->setObjectName(QStringLiteral("lyric"));
  connect(lyric_, &QPlainTextEdit::textChanged, this, [this] {
    const QString text = lyric_->toPlainText();
    // Cutting the text calls setPlainText, which fires textChanged again; that second pass finds
    // the text within the limit and stops. Example: pasting 4010 characters keeps the first 4000,
    // and moveCursor puts the cursor back at the end, since setPlainText leaves it at the start.
    if (static_cast<std::size_t>(text.size()) > kMaxLyricInputChars) {
      lyric_->setPlainText(text.left(static_cast<int>(kMaxLyricInputChars)));
      lyric_->moveCursor(QTextCursor::End);
    }
  });
  layout->addWidget(lyric_);
  auto* ok = new QPushButton(QStringLiteral("确定"));
  ok->setObjectName(QStringLiteral("okButton"));
  ok->setDefault(true);
  connect(ok, &QPushButton::clicked, this, &QDialog::accept);
  layout->addWidget(ok, 0, Qt::AlignRight);
}

// Any state other than the cover button checked gives 0.
int TFormSelUpType::SongType() const { return cover_->isChecked() ? 1 : 0; }

QString TFormSelUpType::Lyric() const {
  // Lines travel with CR LF, as the lyric's line breaks are turned into "<br>".
  return lyric_->toPlainText().replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
}

}  // namespace corvane::upload::ui
