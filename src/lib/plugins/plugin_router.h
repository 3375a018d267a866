// Routes the plugin commands that pages call ("plugin:<plugin>|<command>"), after the access
// check allowed them, to the plugin that serves them: window, event, dialog, opener and the
// update bridge. Each plugin lives in a folder of its own below plugins/.
//
// Main thread. A plugin this build does not have, or a command it does not serve, rejects with
// "<key> is not available in this build yet"; a plugin that throws rejects with the text.
#pragma once

#include "lib/plugins/event/event_hub.h"
#include "lib/plugins/plugin_request.h"
#include "lib/plugins/updater/updater_plugin.h"

namespace orr::platform {
class App;
class BridgeServices;
} // namespace orr::platform

namespace orr {

class PluginRouter {
public:
    PluginRouter(
        platform::App& app, EventHub& events, platform::BridgeServices& services, UpdateCheck update_check = {});

    // Answers the request now or, for the folder picker and the opener, when the dialog closes or
    // the launch finished.
    void dispatch(PluginRequest request);

private:
    platform::App& m_app;
    EventHub& m_events;
    platform::BridgeServices& m_services;
    UpdateCheck m_update_check;
};

} // namespace orr
