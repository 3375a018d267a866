// The screen on X11: RandR 1.5 monitors as displays, GetImage of the root window (through
// MIT-SHM when the server offers it) for a display's picture, and Composite for pictures that
// leave windows out.
//
// Displays are the active RandR monitors, named by their name atom; the main display is the
// one marked primary, else the first. Coordinates are root-window pixels. The window list is
// the viewable top-level windows, each reported by its client window (the descendant carrying
// WM_STATE; the top-level itself when none does, as for override-redirect windows), without
// _NET_WM_WINDOW_TYPE_DESKTOP windows and without the server's own windows.
//
// Pictures of chosen windows are painted from Composite's named pixmaps, bottom to top, over
// black (windows with an alpha channel are blended). For those pixmaps to hold whole windows
// even where other windows cover them, the top-level windows are redirected automatically for
// the length of such a picture only, then given back: outside a capture the source leaves other
// applications' windows as they are. (Under a compositing manager, which the agent's own
// windows need, the windows have their pixmaps already.) Without Composite those calls answer
// null.
//
// The source owns an XCB connection of its own; every member is safe from any thread. Permission
// is what X11 gives: any client of the display may read it.
#pragma once

#include "platform/api/screen.h"

#include <memory>

namespace orr::platform::linux_backend {

// A source for $DISPLAY. When no display can be reached every picture call answers null and the
// lists are empty.
std::unique_ptr<ScreenSource> make_screen_source();

} // namespace orr::platform::linux_backend
