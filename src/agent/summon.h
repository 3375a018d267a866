// The summon: what a press of the agent shortcut, the Command+Option chord or the command
// open_agent_island does. It gathers the quick part of the user's context (the selected text, the
// frontmost application and its page URL), opens the island with it, and leaves a background
// task to add the screenshot and the page's text and to tell the island page when they are there.
//
// One summon runs at a time: a summon started while another is in flight returns at once, with
// nothing logged or changed. The in-flight flag is cleared however the summon ends. Each summon
// that reaches its island opening gets a number; its background task replaces and announces the
// opening context only while that context is still its own summon's, so a late task of an older
// summon never shows its picture in a newer island.
//
// handle_hotkey runs on a runtime worker and blocks it (sleeps, the selection capture, the wait
// for the front application); it reaches the windows only through the main loop. The summoner
// is shared with the background task, which outlives the call.
#pragma once

#include "agent/desktop_context.h"
#include "agent/front_app.h"
#include "agent/island.h"
#include "agent/screen_capture.h"
#include "commands/bodies.h"

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace orr::agent {

// Where a summon's context comes from.
struct SummonSources {
    // On the summon's own task; takes at least 250 ms.
    std::function<std::string()> selected_text;
    // On the blocking pool.
    std::function<FrontApp()> front_app_and_url;
    std::function<std::optional<std::string>(const std::optional<std::string>& app)> page_text;
    std::function<Screenshot()> screenshot;
    // For the commands beside the summon: the front browser page's URL (on the blocking pool)
    // and every display's picture (on the command's task).
    std::function<std::optional<std::string>()> source_url;
    std::function<AllScreens()> all_screens;
};

// The product's sources: the selection capture and the script host's queries of `desktop`, the
// screenshots of `capture`; all of them must outlive the sources.
SummonSources desktop_summon_sources(DesktopContext& desktop, ScreenCapture capture);

struct Summoner {
    AgentWindows windows;
    SummonSources sources;
};

inline constexpr std::chrono::milliseconds main_window_settle { 150 };
inline constexpr std::chrono::milliseconds front_app_wait { 1500 };
inline constexpr std::chrono::milliseconds background_capture_delay { 150 };

// One summon. `hide_main`: hide the main window first when it is visible and not full screen.
// `event_time`: the X server time of the key press behind the summon, for the island's focus
// (0 for none). Fails only with the poisoned-lock text or "Failed to create island window: {}".
Result<void> handle_hotkey(const std::shared_ptr<const Summoner>& summoner, bool hide_main, uint32_t event_time);

// The shortcut task: a summon that hides the main window, started as a detached task; a failure
// becomes the line "[Agent] Hotkey handler error: {}".
void start_shortcut_summon(const std::shared_ptr<const Summoner>& summoner, uint32_t event_time);

// open_agent_island, close_agent_island, recapture_context and capture_screen_only.
void install_summon_commands(CommandBodies& bodies, std::shared_ptr<const Summoner> summoner);

} // namespace orr::agent
