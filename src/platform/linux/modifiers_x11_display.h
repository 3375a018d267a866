// One X connection per calling thread, opened on first use and closed when the thread ends.
// Xlib connections are not shared between threads here, so no call waits on another thread's
// request. Null while no display can be opened (retried on the next call).
//
// With the modifier mapping read over Xlib, shared by the back-ends that build the flags word.
#pragma once

#include <X11/Xlib.h>

namespace orr::platform::linux_backend {

Display* thread_display();

struct ModifierMasks {
    unsigned alt = Mod1Mask;
    unsigned super = Mod4Mask;
};

// Which ModN carries Alt and which carries Super in the server's current mapping.
ModifierMasks read_modifier_masks(Display* display);

} // namespace orr::platform::linux_backend
