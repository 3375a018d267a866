// The GTK forms of the menu bar and of page zoom.
//
// The menu bar is a GtkMenuBar in a vertical box above the window's web view. Application items
// and bound shortcuts act through the window's accelerator group; unbound shortcuts (the Edit
// keys) are only shown, so the key reaches the page. Services and Hide Others have no meaning
// here and are left out.
//
// Page zoom: WebKitGTK magnifies a page on a touchpad pinch by itself and offers no way to read or
// undo that, so every web view claims the pinch (create_page_zoom_control installs this on the
// app for every web view created later) and keeps its own magnification; the zoom level set on
// the web view is page zoom times magnification. A web view whose pinch is not enabled swallows it.
#pragma once

#include "platform/api/app.h"
#include "platform/api/menu.h"

#include <memory>
#include <string>
#include <string_view>

namespace orr::platform::linux_gtk {

std::unique_ptr<MenuBarService> create_menu_bar_service(App& app);
std::unique_ptr<PageZoomControl> create_page_zoom_control(App& app);

// "CmdOrCtrl+Shift+Z" -> "<Primary><Shift>z", "CmdOrCtrl+=" -> "<Primary>equal"; empty when the
// text names no key.
std::string gtk_accelerator_for(std::string_view accelerator);

} // namespace orr::platform::linux_gtk
