#pragma once
// "选择下载路径": the folder a download goes to, chosen from the recent
// folders (SelDirInfo.inf in the program folder) or with the folder picker.
// UI thread only.

#include <QDialog>
#include <QString>
#include <filesystem>
#include <optional>

class QComboBox;
class QLineEdit;

namespace corvane::net::ui {
class TCorvaneClient;
}

namespace corvane::share::ui {

class TDownloadFolderDialog final : public QDialog {
  Q_OBJECT

 public:
  // `file_name` is shown after "文件："; `fallback` is the list when the file
  // of recent folders is missing.
  TDownloadFolderDialog(net::ui::TCorvaneClient& client, const std::filesystem::path& fallback,
                        const QString& file_name, QWidget* parent = nullptr);

  QComboBox* Folders() const { return folders_; }
  // "确定(&Y)": the chosen folder goes to the top of the recent list.
  QString Accept();

 private:
  net::ui::TCorvaneClient& client_;
  std::filesystem::path list_file_;
  QComboBox* folders_;
};

// Runs the dialog; the chosen folder, nothing when cancelled.
std::optional<QString> AskDownloadFolder(QWidget* parent, net::ui::TCorvaneClient& client,
                                         const std::filesystem::path& fallback, const QString& file_name);

// "设置下载路径": the new folder a whole friend folder downloads into.
class TSetDownloadFolderDialog final : public QDialog {
  Q_OBJECT

 public:
  // "源目录名：" shows `source_name`; "目录名称：" starts as `preset`.
  TSetDownloadFolderDialog(const QString& source_name, const QString& preset, QWidget* parent = nullptr);

  QLineEdit* PathBox() const { return path_; }

 private:
  QLineEdit* path_;
};

// Runs it; the folder typed, nothing when cancelled or left empty.
std::optional<QString> AskFolderForFolder(QWidget* parent, const QString& source_name, const QString& preset);

}  // namespace corvane::share::ui
