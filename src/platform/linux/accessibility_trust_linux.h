// Whether the agent may drive other applications on this desktop, asked of what each part needs
// and reported as it is:
// - the process is trusted (synthetic copy; the input tap asks RECORD itself) when the display
//   offers XTEST. Asked on a display connection of the trust's own, never behind the
//   accessibility thread's work, so a queued element search never costs a summon its selection;
// - element search can run when the AT-SPI bus answers (asked on the accessibility thread, which
//   owns the bus).
// Any thread; not the GTK main thread, which must stay free while the display is asked.
#pragma once

#include "platform/api/accessibility_trust.h"

#include <memory>

namespace orr::platform::linux_backend {

std::unique_ptr<AccessibilityTrust> make_accessibility_trust();

// On the accessibility thread: the AT-SPI bus answers.
bool accessibility_bus_available_on_thread();

} // namespace orr::platform::linux_backend
