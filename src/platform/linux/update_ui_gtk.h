// The GTK form of UpdateUi: a non-modal message dialog with one OK button. A new message replaces
// a dialog that is still open, so repeated checks never stack windows.
#pragma once

#include "platform/api/update_ui.h"

#include <memory>

namespace orr::platform::linux_gtk {

std::unique_ptr<UpdateUi> create_update_ui();

} // namespace orr::platform::linux_gtk
