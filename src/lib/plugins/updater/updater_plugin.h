// The update-bridge plugin's command: `check_for_updates`, a user-requested check whose result
// the update bridge's own windows show (update/update_bridge.h).
//
// Main thread; answers null once the check has started, or the reason it could not.
#pragma once

#include "lib/plugins/plugin_request.h"

#include <functional>

namespace orr {

// Starts a user-requested update check.
using UpdateCheck = std::function<Result<void>()>;

void updater_plugin_command(PluginRequest& request, const UpdateCheck& check);

} // namespace orr
