/*
 * Builds two modal dialogs and the Ask functions that run them with exec. Each returns the trimmed
 * text on acceptance, or nullopt on cancel. The download-folder dialog fills an editable combo
 * from the recent-folders file under the program folder. On OK it writes the chosen folder back
 * through RememberFolder before closing. The folder-for-folder dialog only edits a line of text.
 */
#include "share/ui/download_folder_dialog.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "app/ui/user_dialogs.h"
#include "net/ui/corvane_client.h"
#include "share/recent_folders.h"

namespace corvane::share::ui {

TDownloadFolderDialog::TDownloadFolderDialog(net::ui::TCorvaneClient& client, const std::filesystem::path& fallback,
                                             const QString& file_name, QWidget* parent)
    : QDialog(parent),
      client_(client),
      list_file_(client.ProgramFolder() / kRecentFoldersFile),
      folders_(new QComboBox(this)) {
  setObjectName(QStringLiteral("selectDownloadFolder"));
  setWindowTitle(QStringLiteral("选择下载路径"));
  folders_->setObjectName(QStringLiteral("recentFolders"));
  folders_->setEditable(true);
  // ReadRecentFolders receives the fallback path as text and supplies the items in the order it
  // returns them.
  for (const std::string& folder : ReadRecentFolders(list_file_, fallback.string()))
    folders_->addItem(QString::fromStdString(folder));
  auto* browse = new QPushButton(QStringLiteral("..."), this);
  browse->setObjectName(QStringLiteral("browseFolder"));
  // The picker starts at the combo's current text; an empty result (cancelled picker) leaves the
  // text as it was.
  connect(browse, &QPushButton::clicked, this, [this] {
    const QString picked =
        client_.Dialogs().ChooseFolder(this, QStringLiteral("请选择您的下载路径"), folders_->currentText());
    if (!picked.isEmpty()) folders_->setEditText(picked);
  });
  auto* ok = new QPushButton(QStringLiteral("确定(&Y)"), this);
  ok->setObjectName(QStringLiteral("okButton"));
  connect(ok, &QPushButton::clicked, this, [this] {
    // The dialog closes only when Accept returns a folder, so blank or whitespace-only text keeps
    // it open and records nothing.
    if (!Accept().isEmpty()) accept();
  });
  auto* cancel = new QPushButton(QStringLiteral("取消(&C)"), this);
  cancel->setObjectName(QStringLiteral("cancelButton"));
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);

  auto* grid = new QGridLayout(this);
  grid->addWidget(new QLabel(QStringLiteral("文件："), this), 0, 0);
  // The file name spans the two columns holding the combo and the browse button.
  grid->addWidget(new QLabel(file_name, this), 0, 1, 1, 2);
  grid->addWidget(new QLabel(QStringLiteral("路径："), this), 1, 0);
  grid->addWidget(folders_, 1, 1);
  grid->addWidget(browse, 1, 2);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(ok);
  buttons->addWidget(cancel);
  grid->addLayout(buttons, 2, 0, 1, 3);
}

QString TDownloadFolderDialog::Accept() {
  const QString chosen = folders_->currentText().trimmed();
  if (chosen.isEmpty()) return {};
  std::vector<std::string> folders;
  // All current items are handed over with the chosen folder, which may be typed text that is not
  // yet an item.
  for (int i = 0; i < folders_->count(); ++i) folders.push_back(folders_->itemText(i).toStdString());
  RememberFolder(list_file_, std::move(folders), chosen.toStdString());
  return chosen;
}

std::optional<QString> AskDownloadFolder(QWidget* parent, net::ui::TCorvaneClient& client,
                                         const std::filesystem::path& fallback, const QString& file_name) {
  TDownloadFolderDialog dialog(client, fallback, file_name, parent);
  if (dialog.exec() != QDialog::Accepted) return std::nullopt;
  // The same trimmed text Accept returned, read again after the dialog has closed.
  return dialog.Folders()->currentText().trimmed();
}

TSetDownloadFolderDialog::TSetDownloadFolderDialog(const QString& source_name, const QString& preset,
                                                   QWidget* parent)
    : QDialog(parent), path_(new QLineEdit(preset, this)) {
  setObjectName(QStringLiteral("setDownloadFolder"));
  setWindowTitle(QStringLiteral("设置下载路径"));
  path_->setObjectName(QStringLiteral("folderPath"));
  auto* source = new QLabel(source_name, this);
  source->setObjectName(QStringLiteral("sourceFolder"));
  auto* ok = new QPushButton(QStringLiteral("确定(&Y)"), this);
  ok->setObjectName(QStringLiteral("okButton"));
  connect(ok, &QPushButton::clicked, this, [this] {
    // Whitespace-only text keeps the dialog open, so an accepted dialog always has a non-blank
    // path.
    if (!path_->text().trimmed().isEmpty()) accept();
  });
  auto* cancel = new QPushButton(QStringLiteral("取消(&C)"), this);
  cancel->setObjectName(QStringLiteral("cancelButton"));
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
  auto* grid = new QGridLayout(this);
  grid->addWidget(new QLabel(QStringLiteral("源目录名："), this), 0, 0);
  grid->addWidget(source, 0, 1);
  grid->addWidget(new QLabel(QStringLiteral("目录名称："), this), 1, 0);
  grid->addWidget(path_, 1, 1);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(ok);
  buttons->addWidget(cancel);
  grid->addLayout(buttons, 2, 0, 1, 2);
}

std::optional<QString> AskFolderForFolder(QWidget* parent, const QString& source_name, const QString& preset) {
  TSetDownloadFolderDialog dialog(source_name, preset, parent);
  if (dialog.exec() != QDialog::Accepted) return std::nullopt;
  // The path is returned trimmed.
  return dialog.PathBox()->text().trimmed();
}

}  // namespace corvane::share::ui
