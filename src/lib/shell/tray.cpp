/*
 * Shows the main window from a tray click or menu pick, and ends the application from the menu.
 * install_tray only registers a set-up step; when that runs, it builds the icon's spec and hands
 * the service two callbacks, which lead to handle_tray_menu and handle_tray_event.
 */
#include "lib/shell/tray.h"

#include "lib/shell/startup.h"

namespace orr::shell {

namespace {

void show_then_focus_main(platform::App& app)
{
    // Without a window named "main" this does nothing, and focus is still tried when show reports
    // a failure.
    if (auto main = app.window("main")) {
        (void)main->show();
        (void)main->focus();
    }
}

} // namespace

platform::TraySpec tray_spec(std::span<const std::uint8_t> icon_rgba)
{
    platform::TraySpec spec;
    spec.id = "com.orrivale.app";
    spec.icon_rgba.assign(icon_rgba.begin(), icon_rgba.end());
    spec.tooltip = "Orrivale";
    spec.menu
        = { { std::string(tray_item::show), "Show Orrivale" }, { std::string(tray_item::quit), "Quit Orrivale" } };
    return spec;
}

bool tray_event_shows_main(const platform::TrayEvent& event)
{
    return event.kind == platform::TrayEvent::Kind::Click && event.button == platform::TrayButton::Left
        && event.state == platform::TrayButtonState::Up;
}

void handle_tray_menu(platform::App& app, std::string_view id)
{
    if (id == tray_item::show)
        show_then_focus_main(app);
    else if (id == tray_item::quit)
        app.exit(0);
}

void handle_tray_event(platform::App& app, const platform::TrayEvent& event)
{
    if (tray_event_shows_main(event))
        show_then_focus_main(app);
}

void install_tray(StartupParts& parts, std::function<platform::TrayService*()> service)
{
    (void)parts.setup.install(setup_step::tray, [service = std::move(service)](AppHandle& handle) -> Result<void> {
        platform::TrayService* tray = service ? service() : nullptr;
        if (!tray)
            return Error("the tray icon cannot be built without a tray service");
        // The callbacks can run after this step has returned, so they hold the App's address, and
        // the App must outlive the icon.
        platform::App* app = &handle.app;
        return tray->create(
            tray_spec(handle.context.default_icon), [app](std::string_view id) { handle_tray_menu(*app, id); },
            [app](const platform::TrayEvent& event) { handle_tray_event(*app, event); });
    });
}

} // namespace orr::shell
