// Page zoom of the main window: the View menu's steps, the process-wide zoom factor and the
// pinch magnification reset.
//
// The factor starts at 1.0 on every launch and is never saved. It changes only after the main
// web view accepted a new zoom; a missing main window or a refused zoom is silent. Stepping
// starts from the last factor applied, whatever a pinch did; only "Actual Size" clears the pinch.
// Main thread only (menu events); the factor's mutex is held for one read or one write.
#pragma once

#include "core/mutex.h"
#include "platform/api/app.h"
#include "platform/api/menu.h"

#include <array>
#include <string_view>

namespace orr::shell {

inline constexpr std::array<double, 9> zoom_steps { 0.5, 0.67, 0.8, 0.9, 1.0, 1.1, 1.25, 1.5, 2.0 };
inline constexpr double zoom_step_tolerance = 0.001;

namespace zoom_item {
inline constexpr std::string_view in = "zoom_in";
inline constexpr std::string_view out = "zoom_out";
inline constexpr std::string_view reset = "zoom_reset";
} // namespace zoom_item

// The step after `current`: the first step above current + tolerance (2.0 at the top).
double zoom_step_in(double current);
// The step before `current`: the first step, downwards, below current - tolerance (0.5 at the bottom).
double zoom_step_out(double current);

// The "View" submenu: Zoom In, Zoom Out, Actual Size with their bound shortcuts.
platform::Submenu view_menu();

class PageZoom {
public:
    // The factor last applied; 1.0 when the mutex is broken.
    double current();

    // Acts on zoom_in, zoom_out and zoom_reset; any other id is passed over.
    void handle_menu_event(platform::App& app, platform::PageZoomControl& control, std::string_view id);
    void step(platform::App& app, platform::PageZoomControl& control, bool in);
    void apply(platform::App& app, platform::PageZoomControl& control, double factor);
    void reset(platform::App& app, platform::PageZoomControl& control);
    // Lets a pinch magnify the main web view, when the main window exists.
    static void enable_pinch(platform::App& app, platform::PageZoomControl& control);

    // Tests: the state a task that failed inside the lock leaves.
    PoisonableMutex<double>& factor_for_test() { return m_factor; }

private:
    PoisonableMutex<double> m_factor { 1.0 };
};

} // namespace orr::shell
