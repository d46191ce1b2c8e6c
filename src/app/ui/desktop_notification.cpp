/*
 * Mirrors a notice to the desktop's notification service over D-Bus. SetDesktopNotificationsWanted
 * stores one process-wide predicate. RaiseDesktopNotification asks that predicate each time, then
 * sends a Notify call without waiting for a reply.
 */
#include "app/ui/desktop_notification.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QStringList>
#include <QVariantMap>

namespace corvane::app::ui {
namespace {

// A function-local static, so the predicate exists on first use whatever the order of static
// initialisation.
std::function<bool()>& Wanted() {
  static std::function<bool()> wanted;
  return wanted;
}

constexpr const char* kService = "org.freedesktop.Notifications";
constexpr const char* kPath = "/org/freedesktop/Notifications";
// The icon name the desktop entry installs.
constexpr const char* kIconName = "corvane";
// Let the notification server choose how long a notice stays.
constexpr int kServerDefaultTimeout = -1;

}  // namespace

void SetDesktopNotificationsWanted(std::function<bool()> wanted) { Wanted() = std::move(wanted); }

void RaiseDesktopNotification(const QString& summary, const QString& body) {
  if (!Wanted() || !Wanted()()) return;
  QDBusConnection bus = QDBusConnection::sessionBus();
  if (!bus.isConnected()) return;
  QDBusMessage call = QDBusMessage::createMethodCall(QLatin1String(kService), QLatin1String(kPath),
                                                     QLatin1String(kService), QStringLiteral("Notify"));
  // Arguments follow Notify's order: application name, a replaces-id of 0 for a new notice, icon,
  // summary, escaped body, no actions, no hints, and the timeout.
  call << QStringLiteral("Corvane") << 0u << QLatin1String(kIconName) << summary << body.toHtmlEscaped()
       << QStringList() << QVariantMap() << kServerDefaultTimeout;
  bus.asyncCall(call);
}

}  // namespace corvane::app::ui
