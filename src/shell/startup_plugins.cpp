/*
 * Packages add_link_opener as the "opener" plugin, whose callback returns success after the call.
 */
#include "shell/startup_plugins.h"

#include "plugins/opener/opener_plugin.h"

namespace orr::shell {

Plugin url_opener_plugin()
{
    return Plugin {"opener", [](AppHandle& handle) -> Result<void> {
        add_link_opener(handle.app);
        return {};
    }};
}

} // namespace orr::shell
