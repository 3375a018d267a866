// The plugins start-up registers whose set-up belongs to the shell itself.
//
// The URL opener, with its default settings, adds its link script to every page
// (plugins/opener/opener_plugin.h). The script reaches the opener's command only through the
// page's command bridge, so it needs the bridge script to run first (the command handler sets up
// web views before the plugins do).
#pragma once

#include "lib/shell/startup.h"

namespace orr::shell {

// The URL-opener plugin with its default settings.
Plugin url_opener_plugin();

} // namespace orr::shell
