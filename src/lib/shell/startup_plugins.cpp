#include "lib/shell/startup_plugins.h"

#include "lib/plugins/opener/opener_plugin.h"

namespace orr::shell {

Plugin url_opener_plugin()
{
    // The link opener is a user script: it must be in place before the windows' first load.
    return Plugin { "opener", {}, [](platform::App& app) { add_link_opener(app); } };
}

} // namespace orr::shell
