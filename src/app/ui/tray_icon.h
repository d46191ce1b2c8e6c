#pragma once
// The tray icon: one of three image lists (ui_resources.h), an index into it,
// and cycling through the list every 400 ms while something waits (logging
// in, pending message windows). The hint is always "岚川(Corvane)". UI thread only.

#include <QIcon>
#include <QList>
#include <QObject>
#include <QString>

#include "app/ui/ui_resources.h"

class QMenu;
class QSystemTrayIcon;
class QTimer;

namespace corvane::app::ui {

class TTrayIcon final : public QObject {
  Q_OBJECT

 public:
  static constexpr int kCycleMs = 400;

  explicit TTrayIcon(QObject* parent = nullptr);

  // Switching lists keeps the index when the new list has that many images,
  // else starts at 0.
  void SetImageList(TrayImages list);
  TrayImages ImageList() const { return list_; }
  // Indexes outside the list show its first image.
  void SetIndex(int index);
  int Index() const { return index_; }
  void SetCycling(bool on);
  bool Cycling() const;
  void SetVisible(bool on);
  bool Visible() const;
  // Whether the desktop shows tray icons at all (a panel-less session does
  // not); asked each time, since a panel may come and go.
  static bool Available();
  // The menu stays owned by the caller.
  void SetMenu(QMenu* menu);
  QMenu* Menu() const { return menu_; }
  QString ToolTip() const;

  // A balloon above the icon; the last one is kept for whoever asks.
  void ShowBalloon(const QString& title, const QString& text);
  QString LastBalloonTitle() const { return balloon_title_; }
  QString LastBalloonText() const { return balloon_text_; }

 signals:
  void DoubleClicked();

 private:
  void Advance();
  void ShowCurrent();

  QSystemTrayIcon* icon_;
  QTimer* cycle_;
  QList<QIcon> images_;
  TrayImages list_ = TrayImages::kNormal;
  int index_ = 0;
  QMenu* menu_ = nullptr;
  QString balloon_title_;
  QString balloon_text_;
};

}  // namespace corvane::app::ui
