// The GTK form of BridgeServices: GtkFileChooserNative for folders, GIO's default handlers for
// URLs, the GDK window for scale and dragging, the GTK dark-theme preference for themes.
#pragma once

#include "platform/api/bridge_services.h"

#include <memory>

namespace orr::platform::linux_gtk {

std::unique_ptr<BridgeServices> create_bridge_services();

} // namespace orr::platform::linux_gtk
