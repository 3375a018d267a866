// The cursor companion: the transparent, click-through overlay in which the companion page guides
// the user through another application, above every other window and never focused.
//
// open() builds the window "cursor-companion" over the largest logical width and height the
// monitors offer, posts its requests (clicks pass through; on every workspace) and its main-thread
// set-up (window number, collection behaviour, level 1000), makes sure the input tap runs, and arms
// the ready watchdog: a page that has not called companion_ready 8 s after the opening gets its
// window closed, so a failed page load cannot leave an invisible sheet over the screen. Each
// opening has a generation of its own and only its own watchdog acts on it, so a window opened
// again within the 8 s gets its full 8 s. The window opens only where a compositing manager
// runs. Its number is cleared when the window goes (only if it still names that window).
//
// On runtime workers; window work goes to the main loop, queries wait for it.
#pragma once

#include "agent/input_monitor.h"
#include "agent/island.h"
#include "commands/bodies.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace orr::agent {

inline constexpr std::string_view companion_title = "Zizuza Companion";
inline constexpr uint64_t companion_collection_behavior = 0x20259;
inline constexpr std::chrono::seconds companion_ready_deadline { 8 };

// The largest logical width and the largest logical height over the monitors (each on its own);
// the primary monitor's logical size when that gives nothing; 1440 x 900 without either.
platform::Size companion_logical_size(
    const std::vector<platform::MonitorInfo>& monitors, const std::optional<platform::MonitorInfo>& primary);

class CursorCompanion {
public:
    // `input_monitor` may be null (no tap in this build).
    CursorCompanion(AgentWindows windows, InputMonitor* input_monitor);

    // Success at once when the companion exists; fails with "Failed to create cursor companion
    // window: <reason>".
    Result<void> open();
    // COMPANION_WINDOW_ID to 0, then a close request for the companion if there is one.
    Result<json> close();
    // Show, unminimise and focus the window "main" when there is one.
    Result<json> focus_main_window();
    bool exists() const { return m_windows.window_exists(companion_label); }

private:
    void watch_ready(uint64_t generation);

    AgentWindows m_windows;
    InputMonitor* m_input_monitor;
    std::atomic<uint64_t> m_generation { 0 };
};

class GestureWatchers;

// open_cursor_companion, close_cursor_companion, focus_main_window and take_coach_stuck.
void install_companion_commands(CommandBodies& bodies, CursorCompanion& companion, GestureWatchers& watchers);

} // namespace orr::agent
