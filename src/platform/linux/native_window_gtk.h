// The agent's windows on GTK 3 and X11.
//
// The window number is the X window id of the GTK toplevel (the client window; a window manager's
// frame lies around it). Collection-behaviour bits: can-join-all-spaces makes the window sticky
// (on every workspace), ignores-cycle keeps it out of the taskbar and pager; the others have no
// X11 form. Levels go through the window's own level (keep-above for any level over normal).
// Making a window key presents it with the X server time of the user's event, without which
// window managers refuse to move the focus; with no event, GDK's record of the latest one.
//
// The compositing manager is asked of GDK; ORRIVALE_ALLOW_WITHOUT_COMPOSITOR=1 in the
// environment answers yes regardless, for test servers where a transparent window drawn opaque
// does no harm.
#pragma once

#include "platform/api/native_window.h"

#include <memory>
#include <vector>

namespace orr::platform::linux_gtk {

std::unique_ptr<NativeWindows> create_native_windows();

// Every monitor GDK knows, in its order.
std::vector<MonitorInfo> list_monitors();

} // namespace orr::platform::linux_gtk
