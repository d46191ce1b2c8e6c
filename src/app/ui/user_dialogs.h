#pragma once
// Message boxes, the folder picker and the file dialogs behind one seam, so a window's handlers can
// be driven by tests without a blocking modal loop. UI thread only.

#include <QString>
#include <optional>

class QWidget;

namespace corvane::app::ui {

enum class MessageIcon { kInformation, kWarning, kError };

class UserDialogs {
 public:
  virtual ~UserDialogs() = default;
  // A message box with one OK button; returns once it is closed.
  virtual void ShowMessage(QWidget* parent, const QString& text, const QString& title,
                           MessageIcon icon) = 0;
  // A question with "是" and "否" buttons; true for "是".
  virtual bool Ask(QWidget* parent, const QString& text, const QString& title) = 0;
  // The folder picker starting at `start`; empty when cancelled.
  virtual QString ChooseFolder(QWidget* parent, const QString& title, const QString& start) = 0;
  // A one-line input box preset to `preset`; nothing when cancelled.
  virtual std::optional<QString> InputText(QWidget* parent, const QString& title, const QString& label,
                                           const QString& preset) = 0;
  // The open-file dialog (every file shown) starting in the folder `start`;
  // the chosen path, empty when cancelled.
  virtual QString OpenFile(QWidget* parent, const QString& title, const QString& start) = 0;
  // The save dialog proposing `proposed` under a Qt name filter ("desc (*.x)");
  // the chosen path, empty when cancelled.
  virtual QString SaveFile(QWidget* parent, const QString& title, const QString& proposed,
                           const QString& filter) = 0;
};

}  // namespace corvane::app::ui
