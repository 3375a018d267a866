// The URL opener: its `open_url` command and the link script it adds to every page.
//
// `open_url` checks the URL against the opener's scope and starts the desktop's default handler,
// answering null once the handler started or the launch's error text; a page's choice of program
// (`with`) is ignored.
//
// The link script (top frame, document start): a click with the primary button and neither
// Command (meta) nor Option (alt) held, that the page has not already handled, on a link whose
// target is "_blank" — or on any link while Control or Shift is held — with the scheme "http:",
// "https:", "mailto:" or "tel:", is cancelled and its URL goes to `open_url`. It reaches the
// command only through the page's command bridge, so the bridge script must run first.
#pragma once

#include "lib/plugins/plugin_request.h"

#include <string_view>

namespace orr {

void opener_plugin_command(PluginRequest& request, platform::BridgeServices& services);

std::string_view link_opener_script();

// Main thread: adds the link script to every web view created afterwards.
void add_link_opener(platform::App& app);

} // namespace orr
