// The plugin commands that pages call ("plugin:<plugin>|<command>"), after the access check
// allowed them: window, event, dialog, opener and the update bridge.
//
// Main thread. Window commands act only on the calling window: a `label` argument naming another
// window is ignored, so one page can never move, hide or close another page's window. The opener
// checks its URL scope and starts the default handler, answering null once the handler started
// or the launch's error text; a page's choice of program (`with`) is ignored. The folder picker
// answers a path or null. Commands the table grants but that this
// build does not provide reject with "<key> is not available in this build yet".
#pragma once

#include "lib/commands_reply.h"
#include "lib/event_hub.h"

#include <nlohmann/json.hpp>

#include <functional>
#include <string>

namespace orr::platform {
class App;
class BridgeServices;
} // namespace orr::platform

namespace orr {

struct PluginRequest {
    std::string plugin;
    std::string command;
    nlohmann::json args = nlohmann::json::object();
    std::string window_label;
    ReplyHandle reply;
};

// Starts a user-requested update check; the update bridge's own windows show the result.
using UpdateCheck = std::function<Result<void>()>;

class PluginRouter {
public:
    PluginRouter(platform::App& app, EventHub& events, platform::BridgeServices& services, UpdateCheck update_check = {});

    // Answers the request now or, for the folder picker and the opener, when the dialog closes or
    // the launch finished.
    void dispatch(PluginRequest request);

private:
    void window_command(PluginRequest& request);
    void event_command(PluginRequest& request);
    void dialog_command(PluginRequest& request);
    void opener_command(PluginRequest& request);
    void update_command(PluginRequest& request);

    platform::App& m_app;
    EventHub& m_events;
    platform::BridgeServices& m_services;
    UpdateCheck m_update_check;
};

std::string plugin_key(std::string_view plugin, std::string_view command);

} // namespace orr
