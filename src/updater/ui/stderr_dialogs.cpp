/*
 * Implements the unattended UserDialogs: each message becomes one stderr line with its title, and
 * every question or input gets its negative or empty answer.
 */
#include "updater/ui/stderr_dialogs.h"

#include <cstdio>

namespace corvane::updater::ui {

void StderrDialogs::ShowMessage(QWidget*, const QString& text, const QString& title, app::ui::MessageIcon) {
  QString line = text;
  // Keeps a message on a single stderr line.
  line.replace(QStringLiteral("\r\n"), QStringLiteral(" "));
  std::fprintf(stderr, "lofthaul: %s: %s\n", title.toUtf8().constData(), line.toUtf8().constData());
}

bool StderrDialogs::Ask(QWidget*, const QString&, const QString&) { return false; }

QString StderrDialogs::ChooseFolder(QWidget*, const QString&, const QString&) { return {}; }

std::optional<QString> StderrDialogs::InputText(QWidget*, const QString&, const QString&, const QString&) {
  return std::nullopt;
}

}  // namespace corvane::updater::ui
