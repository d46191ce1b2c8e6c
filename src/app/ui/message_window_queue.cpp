/*
 * Pending windows are held as QPointer, so one destroyed elsewhere reads as null and is dropped
 * instead of dangling. ShowQueued enqueues a window, switches the tray to cycling message images
 * and starts the waiter. ShowOldest, on a tray double click, and Check, on each waiter tick, both
 * prune settled windows and restore the status icon once nothing waits. The Context callbacks are
 * read at each use, so changes to the option, status or closing state apply at once.
 */
#include "app/ui/message_window_queue.h"

#include <QTimer>
#include <algorithm>

#include "app/ui/tray_icon.h"
#include "app/ui/widget_raiser.h"

namespace corvane::app::ui {

TMessageWindowQueue::TMessageWindowQueue(TTrayIcon& tray, Context context, QObject* parent)
    : QObject(parent), tray_(tray), context_(std::move(context)), waiter_(new QTimer(this)) {
  waiter_->setInterval(kWaitMsgMs);
  connect(waiter_, &QTimer::timeout, this, &TMessageWindowQueue::Check);
}

void TMessageWindowQueue::ShowQueued(QWidget* window) {
  if (window == nullptr) return;
  if (context_.auto_show && context_.auto_show()) {
    BringToFront(window);
    window->activateWindow();
    return;
  }
  pending_.emplace_back(window);
  // Only the first window of a burst switches the icon; later ones just join the queue while the
  // waiter runs.
  if (waiter_->isActive()) return;
  tray_.SetIndex(kMessageIconIndex);
  tray_.SetImageList(TrayImages::kMessage);
  tray_.SetCycling(true);
  waiter_->start();
}

bool TMessageWindowQueue::ShowOldest() {
  DropSettled();
  // Windows still waiting are not shown while the tray shows other images, and the caller then
  // shows the main window.
  if (tray_.ImageList() != TrayImages::kMessage || pending_.empty()) return false;
  QPointer<QWidget> window = pending_.front();
  pending_.pop_front();
  BringToFront(window);
  window->activateWindow();
  // Pruning again lets the normal icon return as soon as nothing waits, without waiting for the
  // next tick.
  DropSettled();
  if (pending_.empty()) RestoreNormalIcons();
  return true;
}

int TMessageWindowQueue::PendingCount() const {
  return static_cast<int>(std::count_if(pending_.begin(), pending_.end(),
                                        [](const QPointer<QWidget>& w) { return Waiting(w); }));
}

bool TMessageWindowQueue::WaiterRunning() const { return waiter_->isActive(); }

void TMessageWindowQueue::Check() {
  if (context_.closing && context_.closing()) {
    waiter_->stop();  // ends without restoring anything
    return;
  }
  DropSettled();
  if (!pending_.empty()) return;
  RestoreNormalIcons();
  waiter_->stop();
}

void TMessageWindowQueue::RestoreNormalIcons() {
  tray_.SetImageList(TrayImages::kNormal);
  tray_.SetCycling(false);
  // The status number doubles as the icon index; without a callback, index 0 is used.
  tray_.SetIndex(context_.own_status ? context_.own_status() : 0);
}

// A null pointer (window destroyed) or a visible window no longer counts as waiting.
bool TMessageWindowQueue::Waiting(const QPointer<QWidget>& window) { return window && !window->isVisible(); }

void TMessageWindowQueue::DropSettled() {
  std::erase_if(pending_, [](const QPointer<QWidget>& w) { return !Waiting(w); });
}

}  // namespace corvane::app::ui
