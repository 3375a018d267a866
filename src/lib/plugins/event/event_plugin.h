// The event plugin: the pages' side of the event hub (listen, unlisten, emit, emit_to).
//
// Main thread. A listener belongs to the calling window; `unlisten` of a listener already gone
// (cleared by a reload) is not an error for the page.
#pragma once

#include "lib/plugins/event/event_hub.h"
#include "lib/plugins/plugin_request.h"

namespace orr {

void event_plugin_command(PluginRequest& request, EventHub& events);

} // namespace orr
