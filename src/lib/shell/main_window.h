// The main window's behaviour: closing it only hides it, its focus decides whether the agent's
// island floats above everything, and a reopen (a second launch of the application) brings it
// back.
//
// Main thread: the window-event hook and the reopen handling of start-up call these. Windows are
// looked up by label at each use; a missing one is skipped. Failed window operations are ignored
// without a message, and each operation is posted to the loop on its own, so one failing does not
// keep the next from being sent.
#pragma once

#include "platform/api/app.h"

#include <string_view>

namespace orr::shell {

inline constexpr std::string_view main_window_label = "main";
inline constexpr std::string_view island_window_label = "agent-island";

// Events of the window "main" only. Close requested: the close is prevented and the window
// hidden. Focus gained: the island, when it exists, is no longer always on top, so the main
// window can come in front of it. Focus lost: the island goes back above the menu bar.
void handle_main_window_event(platform::App& app, platform::Window& window, platform::WindowEvent& event);

// The island loses its always-on-top state; then "main" is unminimised, shown and focused.
void handle_app_reopen(platform::App& app);

// Posts the setting of the island window's level to the one above the menu bar.
void float_island_above_menubar(platform::App& app);

} // namespace orr::shell
