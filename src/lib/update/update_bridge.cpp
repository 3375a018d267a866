/*
 * Runs an update check from request to result window. start claims the in-flight flag, emits the
 * started event and spawns a task; there finish_check calls run_check, turns its Outcome into an
 * event payload and perhaps a window message, and posts the last step to the main thread. That
 * step shows the message, if there is one, and releases the flag. These steps share the State
 * block, so the bridge object itself may be gone before they finish.
 */
#include "lib/update/update_bridge.h"

#include "context/app_config.h"
#include "context/build_constants.h"
#include "core/log.h"
#include "core/runtime.h"
#include "lib/update/update_feed.h"
#include "platform/api/update_ui.h"

#include <atomic>
#include <optional>

namespace orr::update {

struct UpdateBridge::State {
    UpdateBridgeConfig config;
    Runtime& runtime;
    UpdateEventSink events;
    platform::UpdateUi& ui;
    // Set by start and cleared on the main thread, or on the worker when finish_check throws;
    // atomic because those threads and the caller of is_checking may differ.
    std::atomic<bool> in_flight { false };
};

namespace {

// item is filled only for Found and error only for Failed; outcome_payload and outcome_message
// read them on that basis.
struct Outcome {
    enum class Kind { Found, NotFound, Failed };
    Kind kind = Kind::Failed;
    FeedItem item;
    std::string error;
};

Outcome run_check(const UpdateBridgeConfig& config)
{
    // The lambda gives TRY a Result-returning function to leave early from, so a failed fetch or
    // parse arrives here as one error and becomes a Failed outcome.
    auto checked = [&]() -> Result<Outcome> {
        std::string body = TRY(fetch_feed(config.feed_url, config.fetch));
        std::vector<FeedItem> items = TRY(parse_appcast(body));
        std::optional<FeedItem> newest = newest_item(items);
        // An empty feed counts as up to date, and so does an equal or older item: 1.2 in the feed
        // against 1.2.0 in the bundle compares as 0 and gives NotFound.
        if (!newest || compare_versions(newest->version, config.bundle_version) <= 0)
            return Outcome { Outcome::Kind::NotFound, {}, {} };
        return Outcome { Outcome::Kind::Found, std::move(*newest), {} };
    }();
    if (checked.is_error())
        return Outcome { Outcome::Kind::Failed, {}, checked.error().message() };
    return checked.release_value();
}

platform::UpdateMessage checking_message(const UpdateBridgeConfig& config)
{
    platform::UpdateMessage message;
    message.title = config.product_name;
    message.headline = std::string(checking_headline);
    return message;
}

// A sink that returns an error is only logged, so a check goes on to its window even if no page
// hears of it. An empty sink is allowed and drops the event.
void emit(const UpdateBridge::State& state, std::string_view event, const nlohmann::json& payload)
{
    if (!state.events)
        return;
    if (auto sent = state.events(event, payload); sent.is_error())
        log_line("", "update bridge: could not emit " + std::string(event) + ": " + sent.error().message());
}

nlohmann::json outcome_payload(const UpdateBridgeConfig& config, const Outcome& outcome, bool background)
{
    switch (outcome.kind) {
    case Outcome::Kind::Found:
        return {
            { "version", outcome.item.version },
            { "short_version",
                outcome.item.short_version ? nlohmann::json(*outcome.item.short_version) : nlohmann::json(nullptr) },
            { "current_version", config.bundle_version },
            { "current_short_version", config.short_version },
            { "background", background },
        };
    case Outcome::Kind::NotFound:
        return {
            { "current_version", config.bundle_version },
            { "current_short_version", config.short_version },
            { "background", background },
        };
    case Outcome::Kind::Failed:
        break;
    }
    return { { "message", outcome.error }, { "background", background } };
}

platform::UpdateMessage outcome_message(const UpdateBridgeConfig& config, const Outcome& outcome)
{
    platform::UpdateMessage message;
    message.title = config.product_name;
    switch (outcome.kind) {
    case Outcome::Kind::Found:
        message.headline = "A new version of " + config.product_name + " is available";
        message.details = "Version " + outcome.item.display_version() + " is available; you have "
            + config.short_version
            + ". This copy does not update itself: install the new version the way you installed this one.";
        break;
    case Outcome::Kind::NotFound:
        message.headline = "You're up to date";
        message.details = config.product_name + " " + config.short_version + " is the newest version available.";
        break;
    case Outcome::Kind::Failed:
        // The reason (a transfer library's text, an HTTP status) goes to the log and the event.
        message.kind = platform::UpdateMessage::Kind::Error;
        message.headline = "The update check failed";
        message.details = std::string(failure_details);
        break;
    }
    return message;
}

} // namespace

UpdateBridgeConfig bundle_update_config()
{
    UpdateBridgeConfig config;
    config.feed_url = std::string(context::update_feed_url());
    config.product_name = std::string(context::kProductName);
    config.bundle_version = std::string(context::kBundleVersion);
    config.short_version = std::string(context::kVersion);
    config.fetch.user_agent = config.product_name + "/" + config.short_version;
    return config;
}

UpdateBridge::UpdateBridge(UpdateBridgeConfig config, Runtime& runtime, UpdateEventSink events, platform::UpdateUi& ui)
    : m_state(std::make_shared<State>(std::move(config), runtime, std::move(events), ui))
{
}

Result<void> UpdateBridge::check_for_updates()
{
    return start(false);
}

Result<void> UpdateBridge::check_for_updates_in_background()
{
    return start(true);
}

bool UpdateBridge::is_checking() const
{
    return m_state->in_flight.load();
}

Result<void> UpdateBridge::start(bool background)
{
    // exchange tests and sets in one step, so of two callers at the same moment just one gets
    // past; with a separate load and store both could.
    if (m_state->in_flight.exchange(true))
        return {};
    emit(*m_state, kCheckStartedEvent, { { "background", background } });
    // A check the user asked for says at once that it runs; its result replaces this window.
    if (!background)
        m_state->runtime.post_main(
            [state = m_state] { state->ui.show_update_message(checking_message(state->config)); });
    // Spawned after the "checking" window is posted, so that the result, which the task posts
    // later, is queued behind it.
    m_state->runtime.spawn([state = m_state, background] {
        try {
            finish_check(state, background);
        } catch (...) {
            // finish_check posts the step that clears the flag as its last act. If it throws
            // earlier, that step never comes, and without this line each later request would be
            // ignored.
            state->in_flight = false;
            throw;
        }
    });
    return {};
}

void UpdateBridge::finish_check(const std::shared_ptr<State>& state, bool background)
{
    Outcome outcome = run_check(state->config);
    if (outcome.kind == Outcome::Kind::Failed)
        log_line("", "failed to check for updates: " + outcome.error);
    std::string_view event = outcome.kind == Outcome::Kind::Found ? kUpdateFoundEvent
        : outcome.kind == Outcome::Kind::NotFound                 ? kUpdateNotFoundEvent
                                                                  : kErrorEvent;
    emit(*state, event, outcome_payload(state->config, outcome, background));
    std::optional<platform::UpdateMessage> message;
    // A background check that finds nothing or fails leaves message empty, yet the step below is
    // still posted, because it also clears the flag.
    if (!background || outcome.kind == Outcome::Kind::Found)
        message = outcome_message(state->config, outcome);
    // The check counts as running until its window is up, so a second request cannot put a
    // second window beside the first.
    state->runtime.post_main([state, message = std::move(message)] {
        if (message)
            state->ui.show_update_message(*message);
        state->in_flight = false;
    });
}

void check_for_updates_from_menu(const std::function<Result<void>()>& check)
{
    if (!check)
        return;
    if (auto started = check(); started.is_error())
        log_line("", "failed to check for updates: " + started.error().message());
}

} // namespace orr::update
