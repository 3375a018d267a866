/*
 * Describes the menu bar as data, prepares the About texts and connects menu events to the update
 * check and the page zoom. install_app_menu registers two set-up steps and the event hook; an
 * event from the installed bar then passes through the handle's menu_event to
 * handle_app_menu_event, which splits ids between the two. The registered lambdas hold the AppMenu
 * by reference, so it must outlive them.
 */
#include "lib/shell/app_menu.h"

#include "core/ascii.h"
#include "core/unicode.h"
#include "lib/shell/page_zoom.h"
#include "lib/shell/startup.h"

#include <cstdio>

namespace orr::shell {

namespace {

// Makes an item known by its role, without id or label. With bound left false the accelerator is
// only shown.
platform::MenuItem standard(platform::MenuRole role, std::string accelerator = {}, bool bound = false)
{
    platform::MenuItem item;
    item.role = role;
    item.accelerator = std::move(accelerator);
    item.bind_accelerator = bound;
    return item;
}

platform::MenuItem separator()
{
    platform::MenuItem item;
    item.separator = true;
    return item;
}

} // namespace

std::optional<std::string> about_credits(std::string_view environment, std::string_view backend_url)
{
    std::string_view name = trim_white_space(environment);
    // The name is trimmed first, so " Production " gives no credits either, whatever the backend
    // URL.
    if (name.empty() || equals_ignoring_ascii_case(name, "production"))
        return std::nullopt;
    std::string credits = "Environment: " + std::string(name);
    std::string_view url = trim_white_space(backend_url);
    if (!url.empty())
        credits += " \u00B7 Backend: " + std::string(url);
    return credits;
}

std::string app_menu_title(std::string_view product_name)
{
    return product_name.empty() ? "Orrivale" : std::string(product_name);
}

platform::MenuBarModel app_menu_model(std::string_view product_name)
{
    using platform::MenuRole;
    platform::MenuItem updates;
    // This id is what handle_app_menu_event compares with, so both use the same constant.
    updates.id = std::string(check_for_updates_item);
    updates.label = "Check for Updates...";

    platform::MenuBarModel model;
    model.menus.push_back({ app_menu_title(product_name),
        {
            standard(MenuRole::About),
            separator(),
            updates,
            separator(),
            standard(MenuRole::Services),
            separator(),
            standard(MenuRole::Hide),
            standard(MenuRole::HideOthers),
            separator(),
            standard(MenuRole::Quit, "CmdOrCtrl+Q", true),
        } });
    // Close Window also stands in the Window menu, but without a key there, so Ctrl+W is bound
    // once.
    model.menus.push_back({ "File", { standard(MenuRole::CloseWindow, "CmdOrCtrl+W", true) } });
    // The Edit keys are shown, not bound: WebKit and the page's own handlers take them.
    model.menus.push_back({ "Edit",
        {
            standard(MenuRole::Undo, "CmdOrCtrl+Z"),
            standard(MenuRole::Redo, "CmdOrCtrl+Shift+Z"),
            separator(),
            standard(MenuRole::Cut, "CmdOrCtrl+X"),
            standard(MenuRole::Copy, "CmdOrCtrl+C"),
            standard(MenuRole::Paste, "CmdOrCtrl+V"),
            separator(),
            standard(MenuRole::SelectAll, "CmdOrCtrl+A"),
        } });
    model.menus.push_back(view_menu());
    model.menus.push_back({ "Window",
        {
            standard(MenuRole::Minimize),
            standard(MenuRole::Maximize),
            separator(),
            standard(MenuRole::CloseWindow),
        } });
    return model;
}

platform::AboutInfo about_info(
    std::string_view product_name, std::string_view version, std::string_view environment, std::string_view backend_url)
{
    return { app_menu_title(product_name), std::string(version), about_credits(environment, backend_url) };
}

void handle_app_menu_event(const AppMenuActions& actions, std::string_view id)
{
    // Returns even when no check is set or the check fails, so this id does not reach the zoom
    // handler.
    if (id == check_for_updates_item) {
        if (!actions.check_for_updates)
            return;
        if (auto checked = actions.check_for_updates(); checked.is_error()) {
            // The line carries its own newline because fputs adds none; error_line receives it
            // too.
            std::string line = std::string(update_check_failure_prefix) + checked.error().chain() + "\n";
            if (actions.error_line)
                actions.error_line(line);
            else
                std::fputs(line.c_str(), stderr);
        }
        return;
    }
    if (actions.zoom)
        actions.zoom(id);
}

void install_app_menu(StartupParts& parts, AppMenu& menu)
{
    (void)parts.setup.install(setup_step::menu_bar, [&menu](AppHandle& handle) -> Result<void> {
        if (!menu.menu_bar)
            return Error("the menu bar cannot be built without a menu service");
        // The bar is attached to this window, so it must exist by the time the step runs.
        auto main = handle.app.window("main");
        if (!main)
            return Error("the menu bar needs the main window");
        const auto& config = *handle.context.config;
        auto about = about_info(config.product_name, config.version, menu.environment, menu.backend_url);
        return menu.menu_bar->install(
            *main, app_menu_model(config.product_name), about, [&handle](std::string_view id) {
                // Read when the event arrives, not when the bar is built, so the hook assigned
                // further down is found. The handle is captured by reference and must live as long
                // as the bar can send events.
                if (handle.menu_event)
                    handle.menu_event(handle, id);
            });
    });
    (void)parts.setup.install(setup_step::pinch_zoom, [&menu](AppHandle& handle) -> Result<void> {
        // A missing zoom control is no error; the step succeeds without pinch zoom.
        if (menu.zoom_control)
            PageZoom::enable_pinch(handle.app, *menu.zoom_control);
        return {};
    });
    // The actions are built anew for each event, so a check put into the menu after installation
    // is used. error_line stays empty, which sends failures to standard error.
    parts.menu_event = [&menu](AppHandle& handle, std::string_view id) {
        AppMenuActions actions;
        actions.check_for_updates = menu.check_for_updates;
        actions.zoom = [&menu, &handle](std::string_view zoom_id) {
            if (menu.zoom_control)
                menu.zoom.handle_menu_event(handle.app, *menu.zoom_control, zoom_id);
        };
        handle_app_menu_event(actions, id);
    };
}

} // namespace orr::shell
