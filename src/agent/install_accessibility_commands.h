// Puts the accessibility, text-recognition, observer and permission commands into the
// dispatcher's table.
//
// Called once by the composition root after the accessibility module is installed (module.h).
// The services must outlive the table. The queries are run on workers by the dispatcher; the
// synchronous permission report defers to a task, so the main thread never waits on the system.
#pragma once

#include "agent/permissions.h"
#include "commands/bodies.h"

#include <functional>

namespace orr {

struct AccessibilityCommandServices {
    agent::PermissionServices permissions;
    // Run once, on a task, at the first start of the change observer: the companion starts it
    // when guidance begins, so the text-recognition engines can load before the first search
    // without costing memory to a session that never guides.
    std::function<void()> warm_up;
};

void install_accessibility_commands(CommandBodies& bodies, AccessibilityCommandServices& services);

} // namespace orr
