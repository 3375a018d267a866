// The island: the transparent, borderless window over the primary display in which the island
// page shows the assistant above other applications.
//
// open_island_window (from a summon, on a runtime worker) closes an island still open, waits
// 100 ms, stores the summon's first opening context, and builds the window; its level, where it
// shows up and its focus are set afterwards on the main thread, in that order (one FIFO). The
// island's window number goes into ISLAND_WINDOW_ID for the screenshots to leave it out, and is
// cleared again when that window goes (only if it still names that window: X ids are reused).
// The window opens only where a compositing manager runs: without one, its transparent pixels
// would be drawn opaque over the whole screen.
//
// Workers reach the windows only through the main loop: queries wait for it
// (Runtime::call_main_and_wait), requests are posted. The state lock is held only to store the
// context.
#pragma once

#include "agent/agent.h"
#include "core/runtime.h"
#include "platform/api/app.h"
#include "platform/api/native_window.h"

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>

namespace orr::agent {

inline constexpr std::string_view island_label = "agent-island";
inline constexpr std::string_view companion_label = "cursor-companion";
inline constexpr std::string_view main_label = "main";
inline constexpr std::string_view island_title = "Orrivale Agent";
inline constexpr uint64_t island_collection_behavior = 0x20159;
inline constexpr std::chrono::milliseconds old_island_close_wait { 100 };

// What the agent's window operations need; every pointer outlives the operations.
struct AgentWindows {
    Agent* agent = nullptr;
    platform::App* app = nullptr;
    Runtime* runtime = nullptr;
    platform::NativeWindows* native = nullptr;

    // Whether a window with this label is open, asked on the main thread.
    bool window_exists(std::string_view label) const;
};

// The primary monitor's size in logical points (physical pixels over the scale factor);
// 1440 x 900 without one.
platform::Size island_logical_size(const std::optional<platform::MonitorInfo>& monitor);

// Fails as open_island_window would where no island can open at all (no compositing manager),
// so a summon can stop before it touches the front application.
Result<void> check_island_can_open(const AgentWindows& windows);

// `summon` names the summon that stores `first_version`; `event_time` is the X server time of
// the key press that asked for the island (0 for none). Failures: the poisoned-lock text, or
// "Failed to create island window: <reason>".
Result<void> open_island_window(
    const AgentWindows& windows, AgentInitData first_version, uint64_t summon, uint32_t event_time);

// The close_agent_island command: ISLAND_WINDOW_ID to 0, then a close request for the island if
// there is one. Answers null.
Result<json> close_agent_island(const AgentWindows& windows);

} // namespace orr::agent
