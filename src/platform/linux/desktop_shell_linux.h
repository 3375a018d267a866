// The tray icon on libayatana-appindicator and desktop notifications over the freedesktop
// notification service (org.freedesktop.Notifications on the session bus).
//
// Tray: the icon is written as a PNG into the private runtime folder (the indicator takes icons
// by file) and shown with its menu; the panel's tooltip is the indicator's title (StatusNotifier
// hosts show the title there); there is no label beside the icon. The indicator reports no
// clicks; its secondary activation (a middle click on most panels) is reported as a left click
// released on the icon.
//
// Notifications: spoken to directly over GDBus, every call asynchronous, so a slow or missing
// notification service never holds up the main loop (libnotify's show waits for the answer).
// The service knows notifications by its own numbers; the application's identifiers map onto
// them, and a repost of an identifier replaces the one shown. The freedesktop protocol has no
// subtitle: a subtitle becomes the body's first line.
#pragma once

#include "platform/api/notifications.h"

#include <memory>
#include <string>

namespace orr::platform::linux_backend {

std::unique_ptr<TrayService> make_appindicator_tray();
// `application_name`: the name the notification service shows; `desktop_entry`: the desktop
// entry's name without ".desktop", for the service's icon and grouping.
std::unique_ptr<NotificationCenter> make_dbus_notification_center(
    std::string application_name, std::string desktop_entry);

} // namespace orr::platform::linux_backend
