#pragma once
// Windows that pop up on an incoming event (chat, notices). With "MsgAutoShow"
// on they come to the front at once; otherwise they wait in a queue while the
// tray icon cycles its message images, and a double click on the tray shows
// the oldest. The waiter checks the queue every 500 ms and restores the normal
// tray icon once it is empty; a queued window closed or shown by other means
// leaves the queue. UI thread only.

#include <QObject>
#include <QPointer>
#include <QWidget>
#include <deque>
#include <functional>

namespace corvane::app::ui {

class TTrayIcon;

class TMessageWindowQueue final : public QObject {
  Q_OBJECT

 public:
  static constexpr int kWaitMsgMs = 500;
  static constexpr int kMessageIconIndex = 2;

  struct Context {
    std::function<bool()> auto_show;   // the option "MsgAutoShow"
    std::function<int()> own_status;   // the normal tray icon's index
    std::function<bool()> closing;     // the program is shutting down
  };

  TMessageWindowQueue(TTrayIcon& tray, Context context, QObject* parent = nullptr);

  // ShowMessageWindowQueued: shows `window` at once or queues it.
  void ShowQueued(QWidget* window);
  // The tray double click while message images show: shows, raises and
  // activates the oldest queued window still open. False when nothing waited
  // (the caller then shows the main window).
  bool ShowOldest();

  // Windows still waiting: one that was closed, or shown some other way (a
  // chat opened from the friend tree), has left the queue.
  int PendingCount() const;
  bool WaiterRunning() const;

 private:
  void Check();  // the waiter's 500 ms step
  void RestoreNormalIcons();
  static bool Waiting(const QPointer<QWidget>& window);
  void DropSettled();

  TTrayIcon& tray_;
  Context context_;
  std::deque<QPointer<QWidget>> pending_;
  QTimer* waiter_;
};

}  // namespace corvane::app::ui
