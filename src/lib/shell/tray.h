// The tray icon: its menu ("Show Orrivale", "Quit Orrivale") and the click rule.
//
// Only a left-button click that the desktop reports as released shows the main window; every
// other tray event is passed over. (On Linux the indicator reports no clicks of its own: its
// secondary activation, a middle click on most panels, comes as that click.)
#pragma once

#include "platform/api/app.h"
#include "platform/api/notifications.h"

#include <cstdint>
#include <functional>
#include <span>
#include <string_view>

namespace orr::shell {

struct StartupParts;

namespace tray_item {
inline constexpr std::string_view show = "tray_show";
inline constexpr std::string_view quit = "tray_quit";
} // namespace tray_item

platform::TraySpec tray_spec(std::span<const std::uint8_t> icon_rgba);

bool tray_event_shows_main(const platform::TrayEvent& event);

// "tray_show": show, then focus "main"; "tray_quit": the application ends with status 0.
void handle_tray_menu(platform::App& app, std::string_view id);
void handle_tray_event(platform::App& app, const platform::TrayEvent& event);

// Installs the set-up step "tray": the icon from the context's default icon; a failure fails the
// hook. `service` is asked for the tray service when the step runs.
void install_tray(StartupParts& parts, std::function<platform::TrayService*()> service);

} // namespace orr::shell
