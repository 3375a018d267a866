// The set-up hook: the application's own preparation, run once on the main thread when the
// event loop is ready and the configured main window exists.
//
// Its steps have fixed names and a fixed order (setup_step_order); the areas install the body of
// each step they provide, in any order, and the hook runs the installed ones in the fixed order.
// The first failing step ends the hook with its error; the steps after it do not run.
#pragma once

#include "core/result.h"

#include <array>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace orr::shell {

struct AppHandle;

namespace setup_step {
inline constexpr std::string_view menu_bar = "menu bar";
inline constexpr std::string_view pinch_zoom = "pinch zoom";
inline constexpr std::string_view notifications = "notifications";
inline constexpr std::string_view tray = "tray";
inline constexpr std::string_view agent_shortcut = "agent shortcut";
inline constexpr std::string_view cmd_option_watcher = "cmd-option watcher";
inline constexpr std::string_view coach_stuck_watcher = "ctrl-shift hold watcher";
inline constexpr std::string_view local_integration_sync = "local-integration sync";
} // namespace setup_step

inline constexpr std::array<std::string_view, 8> setup_step_order {
    setup_step::menu_bar,
    setup_step::pinch_zoom,
    setup_step::notifications,
    setup_step::tray,
    setup_step::agent_shortcut,
    setup_step::cmd_option_watcher,
    setup_step::coach_stuck_watcher,
    setup_step::local_integration_sync,
};

using SetupStep = std::function<Result<void>(AppHandle&)>;

class SetupHook {
public:
    // Installs the body of a named step; fails for a name outside setup_step_order or a step
    // that already has a body.
    Result<void> install(std::string_view step, SetupStep body);

    // Runs the installed steps in the fixed order; stops at the first failure and returns it.
    Result<void> run(AppHandle& app) const;

    // Names of the installed steps, in the order they would run.
    std::vector<std::string> installed_steps() const;

private:
    std::array<SetupStep, setup_step_order.size()> m_bodies;
};

} // namespace orr::shell
