#pragma once
// Pop-up notices mirrored to the desktop's notification service (the
// org.freedesktop.Notifications interface on the session bus), so they also
// reach the desktop's notification list and its do-not-disturb rules. Only when
// the user turned the option on; without a session bus or a notification
// service nothing happens. The call is sent without waiting for its reply, so a
// slow or missing service never stalls the UI thread.

#include <QString>
#include <functional>

namespace corvane::app::ui {

// Asked at every notice, so a change in the Options window counts at once.
// Unset (the default) means no desktop notifications.
void SetDesktopNotificationsWanted(std::function<bool()> wanted);

// Raises one desktop notification when wanted. The body is plain text: its
// markup characters are escaped, since servers may read the body as markup and
// the text can come from other users (nicknames, messages).
void RaiseDesktopNotification(const QString& summary, const QString& body);

}  // namespace corvane::app::ui
