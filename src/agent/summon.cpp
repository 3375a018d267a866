/*
 * Takes a summon from the key press or page command to an open island. handle_hotkey copies the
 * user's settings out of the locked state, gathers the selected text and the front application,
 * and opens the island with a context whose slow parts are still pending. A spawned task then
 * fetches the screenshot and page text and stores the completed context. The in-flight flag admits
 * one handle_hotkey at a time, while the summon number tells a late task whether its context is
 * still the current one.
 */
#include "agent/summon.h"

#include "core/debug_text.h"
#include "agent/log_preview.h"
#include "agent/recapture.h"
#include "agent/selection.h"
#include "core/log.h"
#include "core/unicode.h"

namespace orr::agent {
namespace {

constexpr std::string_view tag = "[Agent] ";
constexpr size_t captured_text_preview = 80;

// Clears the in-flight flag however the summon that set it ends.
class InFlight {
public:
    explicit InFlight(std::atomic<bool>& flag)
        : m_flag(flag)
    {
    }
    ~InFlight() { m_flag.store(false); }
    // A copy would clear the flag in its own destructor while the summon is still running.
    InFlight(const InFlight&) = delete;
    InFlight& operator=(const InFlight&) = delete;

private:
    std::atomic<bool>& m_flag;
};

// Hides "main" when it is there, visible and not full screen (a failing query counts as no);
// true when a hide was posted.
bool hide_main_window(const AgentWindows& windows)
{
    platform::App* app = windows.app;
    // The window is queried on the main thread while this thread waits; if no answer comes back,
    // nothing is hidden.
    bool hide = windows.runtime
                    ->call_main_and_wait([app] {
                        auto main = app->window(main_label);
                        if (!main || main->is_fullscreen().value_or(false))
                            return false;
                        return main->is_visible().value_or(false);
                    })
                    .value_or(false);
    if (hide) {
        windows.runtime->post_main([app] {
            // Looked up again, because the window may have gone between the query and this task.
            if (auto main = app->window(main_label))
                (void)main->hide();
        });
    }
    return hide;
}

void close_companion(const AgentWindows& windows)
{
    if (!windows.window_exists(companion_label))
        return;
    AgentFlags& flags = windows.agent->flags();
    // Cleared before the close is posted, so guidance already reads as over while the window still
    // waits for the main loop.
    flags.guidance_active.store(false);
    flags.companion_window_id.store(0);
    platform::App* app = windows.app;
    windows.runtime->post_main([app] {
        if (auto companion = app->window(companion_label))
            (void)companion->close();
    });
}

// The slow part of the context: the screenshot, then the page text, stored as the complete
// version when the pending context is still this summon's, and announced to an open island.
void capture_background_context(const std::shared_ptr<const Summoner>& summoner, uint64_t summon, AgentInitData context,
    std::optional<std::string> front_app)
{
    const AgentWindows& windows = summoner->windows;
    Runtime& runtime = *windows.runtime;
    runtime.clock().sleep_for(background_capture_delay, runtime.stop_token());

    // A job that yields nothing becomes the failed status without an image, so the context does
    // not stay "pending".
    Screenshot shot = runtime.blocking(summoner->sources.screenshot)
                          .wait()
                          .value_or(Screenshot { std::nullopt, std::string(screenshot_status::failed) });
    // Starts only after the screenshot job has ended. The job's result is itself an optional, so
    // value_or(std::nullopt) folds a job without a result and a page without text into one case.
    std::optional<std::string> page_text
        = runtime.blocking([summoner, front_app] { return summoner->sources.page_text(front_app); })
              .wait()
              .value_or(std::nullopt);
    log_line(tag,
        "BG context ready: screenshot=" + std::to_string(shot.base64 ? shot.base64->size() : 0) + " bytes ("
            + shot.status + "), page_text=" + std::to_string(page_text ? count_scalars(*page_text) : 0) + " chars");

    context.screenshot_base64 = std::move(shot.base64);
    context.screenshot_status = std::move(shot.status);
    context.page_text = std::move(page_text);
    bool announce = true;
    {
        // A broken lock skips the store without a word; the island is still told.
        auto state = windows.agent->state().lock(poisoned_lock_message);
        if (state.is_ok()) {
            // If this is summon 4 and context_summon has moved on to 5, the stale context is
            // neither stored nor announced.
            announce = state.value()->context_summon == summon;
            if (announce)
                state.value()->pending_init_data = std::move(context);
        }
    }
    // The lock is released by now and the context is stored, so a listener that reacts at once
    // finds the new version. The event itself carries only null.
    if (announce && windows.window_exists(island_label)) {
        const Emitter& emit = windows.agent->services().emit_to_all;
        if (emit)
            (void)emit("agent-island-context", json(nullptr));
    }
}

} // namespace

Result<void> handle_hotkey(const std::shared_ptr<const Summoner>& summoner, bool hide_main, uint32_t event_time)
{
    const AgentWindows& windows = summoner->windows;
    Agent& agent = *windows.agent;
    AgentFlags& flags = agent.flags();
    // exchange returns the earlier value: true means another summon is running, and this call ends
    // as a success without doing anything.
    if (flags.hotkey_in_flight.exchange(true))
        return {};
    // Made only after the test above. A guard in a refused call would clear the flag that belongs
    // to the running summon.
    InFlight in_flight(flags.hotkey_in_flight);
    Runtime& runtime = *windows.runtime;
    Clock& clock = runtime.clock();

    // Comes before the enabled check, so the companion closes even when the summon is then
    // ignored.
    close_companion(windows);

    bool enabled = false;
    std::optional<std::string> user_id;
    std::optional<std::string> conversation_id;
    {
        // The values are copied so that the lock is not held during the waits and captures below.
        auto state = TRY(agent.state().lock(poisoned_lock_message));
        enabled = state->enabled;
        user_id = state->user_id;
        conversation_id = state->conversation_id;
    }
    log_line(tag,
        std::string("Hotkey fired - enabled=") + (enabled ? "true" : "false") + ", user_id=" + debug_option(user_id));
    if (!enabled) {
        log_line(tag, "Agent not enabled, ignoring hotkey");
        return {};
    }

    // Refused before the copy: no key reaches the front application for an island that cannot open.
    TRY(check_island_can_open(windows));

    // The pause, taken only when a hide was posted, lets the window leave before the front
    // application is queried and its selection copied.
    if (hide_main && hide_main_window(windows))
        clock.sleep_for(main_window_settle, runtime.stop_token());

    // Started before the selection is captured so that both run side by side. The query therefore
    // has the whole duration of the capture plus front_app_wait to answer.
    auto front_job = runtime.blocking(summoner->sources.front_app_and_url);
    std::string selected = summoner->sources.selected_text();
    log_line(tag, "Captured text: " + log_preview(selected, captured_text_preview));
    // A query still running is left to finish on its own; its answer is dropped.
    FrontApp front = front_job.wait_for(clock, front_app_wait).value_or(FrontApp {});
    log_line(tag, "Front app: " + debug_option(front.app) + ", source URL: " + debug_option(front.url));

    AgentInitData context { user_id.value_or(""), std::move(selected), std::move(conversation_id), std::nullopt,
        "pending", front.url, std::nullopt };
    // Numbers start at 1, as fetch_add returns the count before this summon.
    uint64_t summon = flags.summons.fetch_add(1) + 1;
    // The context is still needed by the task below, so it is moved only after this call. If the
    // island fails to open, no background capture starts.
    TRY(open_island_window(windows, context, summon, event_time));

    // The in-flight flag clears when this function returns, not when the task ends, so a new
    // summon can overlap this capture; the summon number sorts that out. The lambda is mutable
    // because it moves its captures on.
    runtime.spawn([summoner, summon, context = std::move(context), app = std::move(front.app)]() mutable {
        capture_background_context(summoner, summon, std::move(context), std::move(app));
    });
    return {};
}

// Returns at once, leaving the waits to the spawned task. No caller is left to receive an error
// there, so it is logged.
void start_shortcut_summon(const std::shared_ptr<const Summoner>& summoner, uint32_t event_time)
{
    summoner->windows.runtime->spawn([summoner, event_time] {
        auto summoned = handle_hotkey(summoner, true, event_time);
        if (summoned.is_error())
            log_line(tag, "Hotkey handler error: " + summoned.error().message());
    });
}

SummonSources desktop_summon_sources(DesktopContext& desktop, ScreenCapture capture)
{
    // The closures hold this pointer and follow scripts and runtime only when called, so `desktop`
    // must outlive the returned sources.
    DesktopContext* d = &desktop;
    SummonSources sources;
    sources.selected_text = [d] { return capture_selected_text(d->selection()); };
    sources.front_app_and_url = [d] { return capture_front_app_and_url(*d->scripts); };
    sources.page_text
        = [d](const std::optional<std::string>& app) { return capture_page_text(*d->scripts, *d->runtime, app); };
    sources.screenshot = [capture] { return capture_screenshot(capture); };
    sources.source_url = [d] { return capture_source_url(*d->scripts); };
    sources.all_screens = [capture] { return capture_all_screens(capture); };
    return sources;
}

void install_summon_commands(CommandBodies& bodies, std::shared_ptr<const Summoner> summoner)
{
    // An absent hide_main counts as true, the same as for the shortcut. Each body shares ownership
    // of the summoner and so keeps it alive.
    bodies.open_agent_island = [summoner](OptBool hide_main, CommandContext&) -> CommandReply {
        // A page's call carries no key press: the focus goes by the system's latest user event.
        auto summoned = handle_hotkey(summoner, hide_main.value_or(true), 0);
        if (summoned.is_error())
            return summoned.release_error();
        return json(nullptr);
    };
    bodies.close_agent_island
        = [summoner](CommandContext&) -> CommandReply { return close_agent_island(summoner->windows); };
    bodies.recapture_context = [summoner](OptBool screenshot_only, CommandContext&) -> CommandReply {
        const SummonSources& sources = summoner->sources;
        RecaptureSources recapture { summoner->windows.runtime, sources.screenshot, sources.selected_text,
            sources.source_url };
        return recapture_context(recapture, screenshot_only);
    };
    bodies.capture_screen_only
        = [summoner](CommandContext&) -> CommandReply { return all_screens_reply(summoner->sources.all_screens()); };
}

} // namespace orr::agent
