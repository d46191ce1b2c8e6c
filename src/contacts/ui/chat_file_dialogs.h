#pragma once
// File dialogs of the chat and history windows behind one seam, so tests can
// answer them without a modal loop. UI thread only.

#include <QString>
#include <QStringList>

class QWidget;

namespace corvane::contacts::ui {

// "(*.rtf)rtf文件|*.rtf|(*.txt)txt文件|*.txt" as a Qt filter.
QString RtfTxtFilter();
// The backup and import filter (.hvk and .his pages).
QString HistoryFileFilter();

class ChatFileDialogs {
 public:
  virtual ~ChatFileDialogs() = default;
  // The chosen file name, empty when cancelled. `proposed` is the file name
  // (or path) the dialog starts with.
  virtual QString SaveFile(QWidget* parent, const QString& proposed, const QString& filter,
                           const QString& default_suffix) = 0;
  // The chosen files, empty when cancelled.
  virtual QStringList OpenFiles(QWidget* parent, const QString& filter) = 0;
};

// The Qt dialogs.
ChatFileDialogs& QtChatFileDialogs();

}  // namespace corvane::contacts::ui
