// Puts the command bridge into the application: the dispatcher over the installed command
// bodies, the plugin router over the platform's bridge services, and the bridge itself, which
// then hooks every web view created afterwards.
//
// Main thread, once, before the first window is created (the start-up's command-handler step).
// What it builds lives until the process ends. The application's event hub is created on first
// use and posts through the runtime, so areas may emit from any thread even before the loop runs.
#pragma once

#include "commands/bodies.h"
#include "core/result.h"
#include "lib/plugins/event/event_hub.h"
#include "lib/plugins/plugin_router.h"

#include <memory>

namespace orr::platform {
class App;
class BridgeServices;
} // namespace orr::platform

namespace orr {

class Runtime;

struct BridgeParts {
    CommandBodies bodies;
    std::unique_ptr<platform::BridgeServices> services;
    UpdateCheck update_check = {};
};

// The event hub of the application, posting deliveries through Runtime::global().
EventHub& application_event_hub();

Result<void> install_command_bridge(platform::App& app, Runtime& runtime, EventHub& events, BridgeParts parts);

} // namespace orr
