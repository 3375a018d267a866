/*
 * Turns events of the main window and reopen requests into operations on the main window and the
 * island. Apart from hiding the main window, which happens at once, each operation goes through
 * one helper that posts it to the loop and finds its window by label when the task runs.
 */
#include "lib/shell/main_window.h"

namespace orr::shell {

namespace {

// Runs `operation` on the window `label` on a later turn of the loop, if the window still exists.
template <typename Operation> void post_to_window(platform::App& app, std::string_view label, Operation operation)
{
    // The label is copied because the view may not outlive this call. The application is captured
    // by reference and must still exist when the task runs.
    app.post_main([&app, label = std::string(label), operation = std::move(operation)] {
        // Looked up again here, since the window may have been closed between posting and running.
        if (auto window = app.window(label); window && !window->is_closed())
            (void)operation(*window);
    });
}

} // namespace

void float_island_above_menubar(platform::App& app)
{
    post_to_window(app, island_window_label,
        [](platform::Window& island) { return island.set_level(platform::window_level::above_menu_bar); });
}

void handle_main_window_event(platform::App& app, platform::Window& window, platform::WindowEvent& event)
{
    // Without this filter, closing the island would hide it instead, and its focus changes would
    // alter its own level.
    if (window.label() != main_window_label)
        return;
    switch (event.kind) {
    case platform::WindowEventKind::CloseRequested:
        // The window and its page stay alive; only the tray, the dock or a reopen bring it back.
        event.prevent_close = true;
        (void)window.hide();
        break;
    case platform::WindowEventKind::FocusGained:
        if (app.window(island_window_label))
            post_to_window(
                app, island_window_label, [](platform::Window& island) { return island.set_always_on_top(false); });
        break;
    case platform::WindowEventKind::FocusLost:
        if (app.window(island_window_label))
            float_island_above_menubar(app);
        break;
    case platform::WindowEventKind::Destroyed:
        break;
    }
}

void handle_app_reopen(platform::App& app)
{
    if (app.window(island_window_label))
        post_to_window(
            app, island_window_label, [](platform::Window& island) { return island.set_always_on_top(false); });
    // Posted in this order so that focus is asked for last, after the window has been restored and
    // shown.
    if (app.window(main_window_label)) {
        post_to_window(app, main_window_label, [](platform::Window& main) { return main.unminimize(); });
        post_to_window(app, main_window_label, [](platform::Window& main) { return main.show(); });
        post_to_window(app, main_window_label, [](platform::Window& main) { return main.focus(); });
    }
}

} // namespace orr::shell
