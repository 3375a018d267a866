/*
 * Opens the companion overlay from a worker while window work runs on the main loop. An opening
 * measures the monitors, insists on a compositing manager, creates the window, then queues its
 * click-through and level set-up and arms a timer that closes a page which never reports ready.
 * The window number in the shared flags is stored by the set-up and zeroed by a close, by the
 * timer or by the window's own destruction. A generation counter ties each timer to the opening
 * that armed it.
 */
#include "agent/companion.h"

#include "agent/gesture_watchers.h"
#include "core/log.h"

#include <algorithm>
#include <cmath>

namespace orr::agent {
namespace {

constexpr std::string_view creation_failure = "Failed to create cursor companion window: ";
constexpr platform::Size fallback_size { 1440, 900 };

platform::WindowSpec companion_spec(platform::Size size)
{
    platform::WindowSpec spec;
    spec.label = std::string(companion_label);
    spec.url = "/companion.html";
    spec.title = std::string(companion_title);
    spec.inner_size = size;
    spec.position = platform::Point { 0, 0 };
    spec.resizable = false;
    spec.visible = true;
    spec.transparent = true;
    spec.decorations = false;
    spec.always_on_top = true;
    spec.focused = false;
    spec.shadow = false;
    spec.background_throttling = false;
    // X11 knows a window above everything that is never managed or focused only at its creation
    // (an override-redirect window); the set-up sets the same level again.
    spec.level = platform::window_level::overlay;
    return spec;
}

// The main-thread set-up of a new companion: its number (cleared again when that window goes),
// its collection behaviour and its level.
void set_up_companion(
    platform::NativeWindows& natives, AgentFlags& flags, const std::shared_ptr<platform::Window>& window)
{
    // Without a native window the set-up stops here: no number is stored and neither the behaviour
    // nor the level is applied.
    auto native = natives.native_window(window);
    if (!native) {
        log_line("[Agent] ", "ns_window() failed on main thread: the window has no native window");
        return;
    }
    uint32_t number = native->window_number();
    // Zero means no companion in this flag, so a zero number is not stored and gets no destruction
    // hook.
    if (number > 0) {
        flags.companion_window_id.store(number);
        // The hook keeps a reference to the flags, so they must outlive the window.
        native->on_destroyed([&flags, number] {
            uint32_t expected = number;
            // The swap to 0 succeeds only while the flag still holds this number. If window 41
            // goes after window 57 has been stored, the exchange fails and 57 stays.
            flags.companion_window_id.compare_exchange_strong(expected, 0);
        });
    }
    native->set_collection_behavior(companion_collection_behavior);
    native->set_level(platform::window_level::overlay);
}

} // namespace

// The result may match no single monitor. A 3840 x 2160 screen at scale 2 gives 1920 x 1080 and a
// 1200 x 1920 screen at scale 1 gives 1200 x 1920, so the overlay becomes 1920 x 1920 and is large
// enough for either.
platform::Size companion_logical_size(
    const std::vector<platform::MonitorInfo>& monitors, const std::optional<platform::MonitorInfo>& primary)
{
    double width = 0;
    double height = 0;
    for (const auto& monitor : monitors) {
        double logical_width = monitor.physical.width / monitor.scale_factor;
        double logical_height = monitor.physical.height / monitor.scale_factor;
        // Zero pixels at scale zero divide to NaN; such an axis takes no part in the maximum.
        if (!std::isnan(logical_width))
            width = std::max(width, logical_width);
        if (!std::isnan(logical_height))
            height = std::max(height, logical_height);
    }
    // Both axes must be positive. A list that leaves either at 0 falls through to the primary
    // monitor.
    if (!monitors.empty() && width > 0 && height > 0)
        return { width, height };
    if (!primary)
        return fallback_size;
    return { primary->physical.width / primary->scale_factor, primary->physical.height / primary->scale_factor };
}

CursorCompanion::CursorCompanion(AgentWindows windows, InputMonitor* input_monitor)
    : m_windows(windows)
    , m_input_monitor(input_monitor)
{
}

Result<void> CursorCompanion::open()
{
    if (exists())
        return {};
    Runtime& runtime = *m_windows.runtime;
    platform::App* app = m_windows.app;
    platform::NativeWindows* natives = m_windows.native;
    AgentFlags* flags = &m_windows.agent->flags();
    // Lowered before the window exists: a signal left from an earlier page cannot satisfy this
    // opening's timer, and an early signal from the new page is not wiped out.
    flags->companion_ready.store(false);

    // When the main loop has ended, the queries fall back to an empty list, no primary and no
    // compositing, so the opening fails at the compositing check below.
    auto monitors = runtime.call_main_and_wait([natives] { return natives->monitors(); })
                        .value_or(std::vector<platform::MonitorInfo> {});
    auto primary = runtime.call_main_and_wait([natives] { return natives->primary_monitor(); }).value_or(std::nullopt);
    platform::Size size = companion_logical_size(monitors, primary);

    // Without a compositing manager the transparent overlay would be an opaque sheet over the
    // whole screen.
    bool composited
        = runtime.call_main_and_wait([natives] { return natives->has_compositing_manager(); }).value_or(false);
    if (!composited)
        return Error(std::string(creation_failure) + "no compositing manager");
    auto created = runtime.call_main_and_wait([app, spec = companion_spec(size)] { return app->create_window(spec); });
    // Two layers of failure: an empty outer value means the job never ran on the main loop, while
    // the inner error is the window creation's own.
    if (!created)
        return Error(std::string(creation_failure) + "the main loop has ended");
    if (created->is_error())
        return Error(std::string(creation_failure) + created->error().message());
    std::shared_ptr<platform::Window> window = created->release_value();
    // fetch_add returns the old value, so adding 1 gives the number now stored; the first opening
    // is generation 1.
    uint64_t generation = m_generation.fetch_add(1) + 1;

    // One queue, so these run in this order and the set-up's collection behaviour is the last word.
    runtime.post_main([window] {
        if (!window->is_closed())
            (void)window->set_ignore_cursor_events(true);
    });
    runtime.post_main([natives, window] {
        if (auto native = natives->native_window(window))
            native->set_collection_behavior(platform::collection_behavior::can_join_all_spaces);
    });
    runtime.post_main([natives, flags, window] { set_up_companion(*natives, *flags, window); });

    if (m_input_monitor)
        m_input_monitor->start();
    // The timer holds a bare pointer to this object, which must therefore still exist when the
    // deadline comes.
    runtime.after(companion_ready_deadline, [this, generation] { watch_ready(generation); });
    return {};
}

// Example: an opening at 0 s is generation 1; closed and opened again at 5 s it is generation 2.
// The first timer fires at 8 s, finds 2 and returns; the second judges the new window at 13 s.
void CursorCompanion::watch_ready(uint64_t generation)
{
    // A later opening has its own watchdog.
    if (m_generation.load() != generation)
        return;
    AgentFlags& flags = m_windows.agent->flags();
    if (flags.companion_ready.load() || !exists())
        return;
    log_line("[Zizuza] ",
        "companion overlay never signalled ready within 8s - closing it so a failed page load can't trap the screen");
    // Zeroed now rather than in the posted task, so readers stop seeing the number while the close
    // still waits for the main loop.
    flags.companion_window_id.store(0);
    platform::App* app = m_windows.app;
    m_windows.runtime->post_main([app] {
        if (auto companion = app->window(companion_label))
            (void)companion->close();
    });
}

// The close is only queued, so exists() can still be true just after this returns.
Result<json> CursorCompanion::close()
{
    m_windows.agent->flags().companion_window_id.store(0);
    platform::App* app = m_windows.app;
    m_windows.runtime->post_main([app] {
        if (auto companion = app->window(companion_label))
            (void)companion->close();
    });
    return json(nullptr);
}

// The success reply means the request was posted, not that a main window was found. Each step's
// result is dropped, so a failed show does not prevent the focus request.
Result<json> CursorCompanion::focus_main_window()
{
    platform::App* app = m_windows.app;
    m_windows.runtime->post_main([app] {
        auto main = app->window(main_label);
        if (!main)
            return;
        (void)main->show();
        (void)main->unminimize();
        (void)main->focus();
    });
    return json(nullptr);
}

// The command bodies keep plain pointers, so the companion and the watchers must outlive the
// table.
void install_companion_commands(CommandBodies& bodies, CursorCompanion& companion, GestureWatchers& watchers)
{
    CursorCompanion* c = &companion;
    GestureWatchers* w = &watchers;
    bodies.open_cursor_companion = [c](CommandContext&) -> CommandReply {
        Result<void> opened = c->open();
        if (opened.is_error())
            return opened.release_error();
        return json(nullptr);
    };
    bodies.close_cursor_companion = [c](CommandContext&) -> CommandReply { return c->close(); };
    bodies.focus_main_window = [c](CommandContext&) -> CommandReply { return c->focus_main_window(); };
    bodies.take_coach_stuck = [w](CommandContext&) -> CommandReply { return w->take_coach_stuck(); };
}

} // namespace orr::agent
