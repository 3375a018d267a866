// Whether the agent may drive other applications on this desktop: the display offers XTEST (for
// synthetic keys) and the AT-SPI accessibility bus answers (for reading other applications).
//
// Asked afresh at each call: one X connection and one D-Bus call on the session bus, bounded to
// half a second. Any thread except the GTK main thread.
#pragma once

#include "platform/api/accessibility_trust.h"

#include <memory>

namespace orr::platform::linux_backend {

std::unique_ptr<AccessibilityTrust> make_accessibility_trust();

// Whether org.a11y.Bus on the session bus gives an address for the accessibility bus.
bool accessibility_bus_reachable();

} // namespace orr::platform::linux_backend
