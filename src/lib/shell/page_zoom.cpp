/*
 * Turns View menu choices into a page zoom of the main window. handle_menu_event() maps an item id
 * to step() or reset(), and both go through apply(), which looks the window up, asks the control
 * for the zoom and then stores the factor under the mutex. The next step starts from that stored
 * factor, not from the page.
 */
#include "lib/shell/page_zoom.h"

namespace orr::shell {

namespace {
constexpr std::string_view main_label = "main";
constexpr std::string_view factor_lock_message = "page zoom lock";
} // namespace

double zoom_step_in(double current)
{
    // The tolerance keeps a factor that sits on a step from matching itself: from 1.0 the limit is
    // 1.001, so 1.1 is taken. A factor between steps moves to its neighbour, 1.2 to 1.25.
    for (double step : zoom_steps)
        if (step > current + zoom_step_tolerance)
            return step;
    return zoom_steps.back();
}

double zoom_step_out(double current)
{
    // Walks down from the largest step, so the first match is the nearest one below: 1.0 gives
    // 0.9.
    for (auto it = zoom_steps.rbegin(); it != zoom_steps.rend(); ++it)
        if (*it < current - zoom_step_tolerance)
            return *it;
    return zoom_steps.front();
}

platform::Submenu view_menu()
{
    auto item = [](std::string_view id, std::string label, std::string accelerator) {
        platform::MenuItem made;
        made.id = std::string(id);
        made.label = std::move(label);
        made.accelerator = std::move(accelerator);
        made.bind_accelerator = true;
        return made;
    };
    // Ctrl++ zooms in as Ctrl+= does: on most layouts it is the same key with Shift.
    platform::MenuItem zoom_in = item(zoom_item::in, "Zoom In", "CmdOrCtrl+=");
    zoom_in.more_accelerators = { "CmdOrCtrl++" };
    return { "View",
        {
            zoom_in,
            item(zoom_item::out, "Zoom Out", "CmdOrCtrl+-"),
            item(zoom_item::reset, "Actual Size", "CmdOrCtrl+0"),
        } };
}

double PageZoom::current()
{
    auto guard = m_factor.lock(factor_lock_message);
    // With a broken mutex a step therefore goes to 1.1 or 0.9.
    return guard.is_error() ? 1.0 : *guard.value();
}

void PageZoom::handle_menu_event(platform::App& app, platform::PageZoomControl& control, std::string_view id)
{
    if (id == zoom_item::in)
        step(app, control, true);
    else if (id == zoom_item::out)
        step(app, control, false);
    else if (id == zoom_item::reset)
        reset(app, control);
}

void PageZoom::step(platform::App& app, platform::PageZoomControl& control, bool in)
{
    double from = current();
    apply(app, control, in ? zoom_step_in(from) : zoom_step_out(from));
}

void PageZoom::apply(platform::App& app, platform::PageZoomControl& control, double factor)
{
    auto main = app.window(main_label);
    if (!main)
        return;
    if (control.set_page_zoom(*main, factor).is_error())
        return;
    if (auto guard = m_factor.lock(factor_lock_message); !guard.is_error())
        *guard.value() = factor;
}

void PageZoom::reset(platform::App& app, platform::PageZoomControl& control)
{
    // The pinch magnification is separate from the factor, so it needs its own call, which runs
    // even when the zoom was refused.
    apply(app, control, 1.0);
    if (auto main = app.window(main_label))
        (void)control.reset_magnification(*main);
}

void PageZoom::enable_pinch(platform::App& app, platform::PageZoomControl& control)
{
    if (auto main = app.window(main_label))
        (void)control.enable_pinch(*main);
}

} // namespace orr::shell
