// The update bridge: the application's own update check, answering the pages' update-bridge
// commands and the menu's "Check for Updates...".
//
// A check fetches the feed at the configured URL (https only), takes its newest item and compares
// its build version with the bundle's CFBundleVersion. It never downloads or installs anything:
// on this platform the application does not run code it fetched, so a newer version is only
// reported, and the user installs it the way this copy was installed. For the same reason the
// bundle's public update key (SUPublicEDKey), which verifies downloaded archives, is not used.
//
// Threads: the check_* calls may come from any thread (the main thread in practice) and return
// at once; the fetch runs as a task on the runtime; the result is emitted as an event (from the
// worker) and then shown, when it is to be shown, by the UpdateUi on the main thread. One check
// is in flight at a time: a check requested while one runs is ignored (it succeeds, doing
// nothing). A user-started check shows at once that it is checking, and then its result in the
// same window; a failure shows one plain line, and its reason goes to the log and the event. A
// background check shows only a newer version and stays silent about "up to date" and errors
// (which it still emits).
//
// Events, to every window (payload keys snake case):
//   "sparkle://check-started"     {background: bool}
//   "sparkle://update-found"      {version, short_version (or null), current_version,
//                                  current_short_version, background}
//   "sparkle://update-not-found"  {current_version, current_short_version, background}
//   "sparkle://error"             {message, background}
//
// The bridge owns its state through a shared block that running tasks keep alive; the UpdateUi
// and the runtime must outlive every check (in the application they live until the process ends).
#pragma once

#include "core/result.h"
#include "lib/update/update_fetch.h"

#include <nlohmann/json.hpp>

#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace orr {
class Runtime;
}

namespace orr::platform {
class UpdateUi;
}

namespace orr::update {

inline constexpr std::string_view kCheckStartedEvent = "sparkle://check-started";
inline constexpr std::string_view kUpdateFoundEvent = "sparkle://update-found";
inline constexpr std::string_view kUpdateNotFoundEvent = "sparkle://update-not-found";
inline constexpr std::string_view kErrorEvent = "sparkle://error";

inline constexpr std::string_view checking_headline = "Checking for updates\u2026";
inline constexpr std::string_view failure_details = "Failed to check for updates";

struct UpdateBridgeConfig {
    std::string feed_url; // SUFeedURL
    std::string product_name; // shown in the result window
    std::string bundle_version; // CFBundleVersion: what the feed's build versions are compared with
    std::string short_version; // CFBundleShortVersionString: what the user is told they have
    FeedFetchOptions fetch;
};

// The bundle's own values: the configured feed URL, the product name and both bundle versions.
UpdateBridgeConfig bundle_update_config();

// Emits an event to every window; any thread.
using UpdateEventSink = std::function<Result<void>(std::string_view event, const nlohmann::json& payload)>;

class UpdateBridge {
public:
    UpdateBridge(UpdateBridgeConfig config, Runtime& runtime, UpdateEventSink events, platform::UpdateUi& ui);

    // A user-started check; its result is shown.
    Result<void> check_for_updates();
    // The same check, shown only when a newer version is found.
    Result<void> check_for_updates_in_background();

    bool is_checking() const;

    struct State;

private:
    Result<void> start(bool background);
    static void finish_check(const std::shared_ptr<State>& state, bool background);

    std::shared_ptr<State> m_state;
};

// The application menu's "Check for Updates...": asks `check` (the bridge's user-started check)
// and, when the request fails, writes "failed to check for updates: " and the error text as one
// untagged line to standard error; nothing else happens. Without a bridge (an empty `check`)
// nothing happens at all. Main thread.
void check_for_updates_from_menu(const std::function<Result<void>()>& check);

} // namespace orr::update
