// The application menu bar, the About panel's data and the menu-event hook.
//
// The menu is data (app_menu_model); the platform's MenuBarService builds it above the main
// window's web view. Items without an id are standard items the back-end carries out; on Linux
// Services and Hide Others have no meaning and do nothing (see the README).
#pragma once

#include "core/result.h"
#include "lib/shell/page_zoom.h"
#include "platform/api/menu.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace orr::shell {

inline constexpr std::string_view check_for_updates_item = "check_for_updates";
inline constexpr std::string_view update_check_failure_prefix = "failed to check for updates: ";

// The About panel's credits: none for an empty or "production" environment (surrounding white
// space and ASCII letter case aside), else "Environment: {} · Backend: {}", or "Environment: {}"
// when the trimmed backend URL is empty.
std::optional<std::string> about_credits(std::string_view environment, std::string_view backend_url);

// The application menu's title: the product name, "Orrivale" when there is none.
std::string app_menu_title(std::string_view product_name);

// The whole menu bar: the application menu, File, Edit, View, Window.
platform::MenuBarModel app_menu_model(std::string_view product_name);

platform::AboutInfo about_info(std::string_view product_name, std::string_view version, std::string_view environment,
    std::string_view backend_url);

struct AppMenuActions {
    // Asks the update bridge for a user-started check; empty when the bridge is not present.
    std::function<Result<void>()> check_for_updates;
    // The zoom menu handler; gets every other id.
    std::function<void(std::string_view id)> zoom;
    // Where the failure line goes (standard error by default).
    std::function<void(std::string_view line)> error_line;
};

// The menu-event hook: "check_for_updates" to the update bridge (a failure writes one line),
// every other id to the zoom handler.
void handle_app_menu_event(const AppMenuActions& actions, std::string_view id);

struct StartupParts;

// The product's menu bar and page zoom. The platform services are created with the application
// (before any window), the rest lives as long as the process.
struct AppMenu {
    std::unique_ptr<platform::MenuBarService> menu_bar;
    std::unique_ptr<platform::PageZoomControl> zoom_control;
    PageZoom zoom;
    // The update bridge's user-started check; empty when the bridge is not in the build.
    std::function<Result<void>()> check_for_updates;
    // The About panel's build constants.
    std::string environment;
    std::string backend_url;
};

// Installs the set-up steps "menu bar" (the menu above the main window; a failure fails the hook)
// and "pinch zoom", and the menu-event hook.
void install_app_menu(StartupParts& parts, AppMenu& menu);

} // namespace orr::shell
