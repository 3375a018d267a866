// The accessibility back-end over AT-SPI: element reads, the frontmost application, the focused
// element and the change observer, in the module's macOS vocabulary.
//
// Every member is called on the accessibility thread (atspi_thread.h), which the module uses as its
// queue; reads go over the thread's bus (atspi_bus.h) with a 200 ms time-out each, and a read that
// fails or times out is "no value". Frames are converted to global points (geometry_x11.h).
//
// Trust: the accessibility bus answers (what the element search needs); never prompted here. The
// frontmost application is the process of _NET_ACTIVE_WINDOW (x11_desktop.h). The focused element
// is the one the bus's focus events last named (followed from the back-end's creation), checked
// to still hold the focus in the frontmost application; a search of its windows only when the
// events name none.
#pragma once

#include "platform/api/accessibility.h"

#include <memory>

namespace orr::platform::linux_backend {

// The accessibility thread as the module's queue.
std::unique_ptr<AccessibilityQueue> make_atspi_queue();
std::unique_ptr<AccessibilityBackend> make_atspi_accessibility();
std::unique_ptr<AxObserverSource> make_atspi_observer_source();

} // namespace orr::platform::linux_backend
