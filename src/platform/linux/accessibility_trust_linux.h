// Whether the agent may drive other applications on this desktop: the display offers XTEST (for
// synthetic keys) and the AT-SPI accessibility bus answers (for reading other applications).
//
// Asked afresh at each call, on the accessibility thread, which owns the bus and display
// connections those answers come from; a call waits at most a second for it (none: not trusted).
// Any thread; not the GTK main thread, which must stay free while the bus is asked.
#pragma once

#include "platform/api/accessibility_trust.h"

#include <memory>

namespace orr::platform::linux_backend {

std::unique_ptr<AccessibilityTrust> make_accessibility_trust();

// The same question asked on the accessibility thread itself, where the element search asks it.
bool accessibility_trusted_on_thread();

} // namespace orr::platform::linux_backend
