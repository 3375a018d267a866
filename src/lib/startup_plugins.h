// The plugins start-up registers whose set-up belongs to the shell itself.
//
// The URL opener, with its default settings, adds a script to every page (top frame, document
// start): a click with the primary button and neither Command (meta) nor Option (alt) held, that
// the page has not already handled, on a link whose target is "_blank" — or on any link while
// Control or Shift is held — with the scheme "http:", "https:", "mailto:" or "tel:", is cancelled
// and its URL goes to the opener's `open_url` command, which opens it with the system's default
// handler. The command itself is the plugin router's; the script only reaches it through the
// page's command bridge, so it needs the bridge script to run first (the command handler sets up
// web views before the plugins do).
#pragma once

#include "lib/startup.h"

#include <string_view>

namespace orr::shell {

std::string_view link_opener_script();

// The URL-opener plugin with its default settings.
Plugin url_opener_plugin();

} // namespace orr::shell
