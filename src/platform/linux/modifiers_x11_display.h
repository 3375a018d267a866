// One X connection per calling thread, opened on first use and closed when the thread ends.
// Xlib connections are not shared between threads here, so no call waits on another thread's
// request. Null while no display can be opened (retried on the next call).
#pragma once

#include <X11/Xlib.h>

namespace orr::platform::linux_backend {

Display* thread_display();

} // namespace orr::platform::linux_backend
