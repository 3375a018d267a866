/*
 * Opens and closes the island, a borderless transparent window sized to the primary monitor.
 * Opening first clears away an old island, stores the opening data in the agent's state, checks
 * for compositing, and then creates the window. Window calls are sent to the main thread: those
 * whose result is needed are waited for, while closing, set-up and focus are posted. The atomic
 * island_window_id ties the two ends together, with 0 standing for no island.
 */
#include "agent/island.h"

#include "core/debug_text.h"
#include "core/log.h"

namespace orr::agent {
namespace {

constexpr std::string_view tag = "[Agent] ";
constexpr std::string_view creation_failure = "Failed to create island window: ";
// An old island that has not gone after the 100 ms is waited for, about this long at most.
constexpr std::chrono::milliseconds label_free_poll { 20 };
constexpr std::chrono::milliseconds label_free_limit { 1000 };

platform::WindowSpec island_spec(platform::Size size)
{
    platform::WindowSpec spec;
    spec.label = std::string(island_label);
    spec.url = "/island.html";
    spec.title = std::string(island_title);
    spec.inner_size = size;
    spec.position = platform::Point { 0, 0 };
    spec.resizable = true;
    spec.visible = true;
    spec.transparent = true;
    spec.decorations = false;
    spec.always_on_top = true;
    spec.focused = true;
    spec.shadow = false;
    spec.accept_first_mouse = true;
    return spec;
}

// The main-thread set-up of a new island: its number, where it shows up, its level, the focus.
void set_up_island(platform::NativeWindows& natives, AgentFlags& flags, const std::shared_ptr<platform::Window>& window,
    uint32_t event_time)
{
    auto native = natives.native_window(window);
    // Without a native window the island keeps what its spec gave it, and no window number is
    // recorded.
    if (!native)
        return;
    uint32_t number = native->window_number();
    if (number > 0) {
        flags.island_window_id.store(number);
        // An old island may be destroyed after a new one has stored its number, so the handler
        // clears the id only if it is still its own. If 41 is destroyed when the id already reads
        // 57, the exchange fails and 57 stays. The handler refers to `flags`, which must therefore
        // outlive the window.
        native->on_destroyed([&flags, number] {
            uint32_t expected = number;
            flags.island_window_id.compare_exchange_strong(expected, 0);
        });
    }
    native->set_collection_behavior(island_collection_behavior);
    native->set_level(platform::window_level::above_menu_bar);
    native->make_key_and_order_front(event_time);
}

} // namespace

bool AgentWindows::window_exists(std::string_view label) const
{
    platform::App* application = app;
    // Capturing the label as a view is sound because the caller waits for the answer. No answer
    // from the main thread counts as no window.
    return runtime->call_main_and_wait([application, label] { return application->window(label) != nullptr; })
        .value_or(false);
}

platform::Size island_logical_size(const std::optional<platform::MonitorInfo>& monitor)
{
    // A zero or negative scale would make the division below meaningless, so it gets the same
    // fallback size as a missing monitor.
    if (!monitor || monitor->scale_factor <= 0)
        return { 1440, 900 };
    // Physical pixels become logical ones: 2880x1800 at scale 2 gives 1440x900.
    return { monitor->physical.width / monitor->scale_factor, monitor->physical.height / monitor->scale_factor };
}

Result<void> check_island_can_open(const AgentWindows& windows)
{
    platform::NativeWindows* natives = windows.native;
    // No answer from the main thread counts as no compositing, so opening is refused rather than
    // attempted.
    bool composited
        = windows.runtime->call_main_and_wait([natives] { return natives->has_compositing_manager(); }).value_or(false);
    if (!composited)
        return Error(std::string(creation_failure) + "no compositing manager");
    return {};
}

Result<void> open_island_window(
    const AgentWindows& windows, AgentInitData first_version, uint64_t summon, uint32_t event_time)
{
    Runtime& runtime = *windows.runtime;
    Clock& clock = runtime.clock();
    platform::App* app = windows.app;

    if (windows.window_exists(island_label)) {
        runtime.post_main([app] {
            if (auto old = app->window(island_label))
                (void)old->close();
        });
        clock.sleep_for(old_island_close_wait, runtime.stop_token());
        // A window system that closes asynchronously may still hold the label; creating the
        // new island then would fail and the summon would show nothing.
        auto give_up = clock.monotonic_now() + label_free_limit;
        // With a 20 ms pause and a 1000 ms limit this makes about 50 checks at most. A sleep that
        // returns false ends the wait early, and opening goes on from there.
        while (windows.window_exists(island_label) && clock.monotonic_now() < give_up)
            if (!clock.sleep_for(label_free_poll, runtime.stop_token()))
                break;
    }

    {
        // Stored before the window is created, so the data is in place once the island exists. The
        // enclosing block releases the lock before the waits on the main thread below; holding it
        // there could deadlock with main-thread work that needs the same state.
        auto state = TRY(windows.agent->state().lock(poisoned_lock_message));
        state->pending_init_data = std::move(first_version);
        state->context_summon = summon;
    }

    platform::NativeWindows* natives = windows.native;
    auto monitor = runtime.call_main_and_wait([natives] { return natives->primary_monitor(); }).value_or(std::nullopt);
    platform::Size size = island_logical_size(monitor);
    log_line(tag, "Screen logical size: " + float_text(size.width) + "x" + float_text(size.height));

    TRY(check_island_can_open(windows));
    auto created = runtime.call_main_and_wait([app, spec = island_spec(size)] { return app->create_window(spec); });
    // Two layers of failure: an empty optional means the call never ran on the main thread, while
    // an error inside it means the window could not be created.
    if (!created)
        return Error(std::string(creation_failure) + "the main loop has ended");
    if (created->is_error())
        return Error(std::string(creation_failure) + created->error().message());
    std::shared_ptr<platform::Window> window = created->release_value();

    AgentFlags* flags = &windows.agent->flags();
    runtime.post_main([natives, flags, window, event_time] { set_up_island(*natives, *flags, window, event_time); });
    // The island may have been closed before this task runs. The captured shared pointer keeps the
    // object alive, so asking it is still valid.
    runtime.post_main([window] {
        if (!window->is_closed())
            (void)window->focus();
    });
    return {};
}

Result<json> close_agent_island(const AgentWindows& windows)
{
    // Cleared at once, without waiting for the posted close. The destroy handler later finds 0
    // instead of its own number and changes nothing.
    windows.agent->flags().island_window_id.store(0);
    platform::App* app = windows.app;
    windows.runtime->post_main([app] {
        // Looked up when the task runs; if no island is open, nothing happens and the command has
        // still answered null.
        if (auto island = app->window(island_label))
            (void)island->close();
    });
    return json(nullptr);
}

} // namespace orr::agent
