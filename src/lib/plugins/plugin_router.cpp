/*
 * Hands each plugin request to the one handler whose name matches exactly, and turns what that
 * handler throws into a rejection. The router keeps references to the app, hub and services, so
 * these must outlive it; the update check is its own. The request is held by value, which lets the
 * handlers take it by reference for the length of the call.
 */
#include "lib/plugins/plugin_router.h"

#include "context/capabilities.h"
#include "lib/plugins/dialog/dialog_plugin.h"
#include "lib/plugins/event/event_plugin.h"
#include "lib/plugins/opener/opener_plugin.h"
#include "lib/plugins/window/window_plugin.h"

namespace orr {

PluginRouter::PluginRouter(
    platform::App& app, EventHub& events, platform::BridgeServices& services, UpdateCheck update_check)
    : m_app(app)
    , m_events(events)
    , m_services(services)
    , m_update_check(std::move(update_check))
{
}

void PluginRouter::dispatch(PluginRequest request)
{
    // This covers only the handler's synchronous part. A callback that a plugin leaves with the
    // services, such as the folder picker's, runs after this block has ended and must report its
    // own failures.
    try {
        if (request.plugin == "window")
            window_plugin_command(request, m_app, m_services);
        else if (request.plugin == "event")
            event_plugin_command(request, m_events);
        else if (request.plugin == "dialog")
            dialog_plugin_command(request, m_app, m_services);
        else if (request.plugin == "opener")
            opener_plugin_command(request, m_services);
        else if (request.plugin == context::kUpdateBridgePlugin)
            updater_plugin_command(request, m_update_check);
        else
            request.reply.reject(plugin_not_available_text(request));
    } catch (const std::exception& error) {
        request.reply.reject(error.what());
    }
}

} // namespace orr
