// The window plugin: what a page may ask of and do to its own window (position, size, focus,
// visibility, theme, dragging, closing), and the list of monitors.
//
// Main thread. Every command acts on the calling window: a `label` argument naming another
// window is ignored, so one page can never move, hide or close another page's window. Positions
// and sizes come as {"type":"Logical","x":..,"y":..} or {"Logical":{"x":..,"y":..}} (Physical
// likewise) and are answered in physical pixels.
#pragma once

#include "lib/plugins/plugin_request.h"

namespace orr {

void window_plugin_command(PluginRequest& request, platform::App& app, platform::BridgeServices& services);

} // namespace orr
