// The dialog plugin: the folder picker (`open` with `directory: true`), answering the chosen path
// (a one-element list when `multiple` is set) or null when the user cancelled.
//
// Main thread; the answer comes when the dialog closes. Picking files is not part of this build.
#pragma once

#include "lib/plugins/plugin_request.h"

namespace orr {

void dialog_plugin_command(PluginRequest& request, platform::App& app, platform::BridgeServices& services);

} // namespace orr
