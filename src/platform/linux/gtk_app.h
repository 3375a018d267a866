// The Linux desktop back-end: GTK 3 windows hosting WebKitGTK 4.1 web views.
//
// create_app initialises GTK on the calling thread, which becomes the main thread, and sets up
// the services every window shares: one WebKitWebContext with one website data manager
// (localStorage, IndexedDB and a persistent SQLite cookie database under data_directory), the
// application's URL scheme served from AppOptions::assets, and the web views' settings. Only
// this directory includes GTK, GDK, X11 or WebKit headers.
#pragma once

#include "platform/api/app.h"

#include <memory>

namespace orr::platform::linux_gtk {

// Fails when no X11 display can be opened.
Result<std::unique_ptr<App>> create_app(AppOptions options);

// Publishes GDK's scale factor of the primary monitor to the screen geometry (geometry_x11.h) and
// keeps it current as monitors or the desktop's scale change, so pages, captures, the input tap
// and element frames use one scale. Main thread, after GTK is initialised; create_app calls it.
void follow_gdk_scale();

} // namespace orr::platform::linux_gtk
