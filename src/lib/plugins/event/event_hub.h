// Events from the native side (and from one page to the others) to the pages' listeners.
//
// `emit` reaches every listener of the event in every window; `emit_to` reaches the listeners of
// one window, by label. Both may be called from any thread: they check the event name at once
// and post the delivery to the main thread, where the listener registry lives.
//
// Listeners are registered by the pages through the bridge (`plugin:event|listen`), one record
// per {window, event, target, page handler id}, and cleared when a window's page reloads, so
// reloads never leak handlers. Delivery runs one script per window that has matching listeners,
// through the ScriptRunner the bridge installs; without one (tests, before the first window) an
// event reaches nobody.
//
// Event names follow the bridge's rule: one or more of A-Z, a-z, 0-9, '-', '/', ':' and '_'.
#pragma once

#include "core/result.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orr {

// Which emits a listener wants: every one, or only those addressed to one window label.
struct EventTarget {
    enum class Kind { Any, AnyLabel };
    Kind kind = Kind::Any;
    std::string label;

    static EventTarget any() { return {}; }
    static EventTarget labeled(std::string label) { return { Kind::AnyLabel, std::move(label) }; }
    bool operator==(const EventTarget&) const = default;
};

bool is_valid_event_name(std::string_view name);

class EventHub {
public:
    using MainPoster = std::function<void(std::function<void()>)>;
    // Runs `script` in the page of window `label`; main thread only.
    using ScriptRunner = std::function<void(const std::string& label, const std::string& script)>;

    // `post_main` must run its closure on the main thread, later (never inline from a worker).
    explicit EventHub(MainPoster post_main);

    // Main thread. Installed by the bridge once windows exist.
    void set_script_runner(ScriptRunner runner);

    // Any thread. Fails only for an invalid event name; delivery happens later on the main thread.
    Result<void> emit(std::string_view event, const nlohmann::json& payload);
    Result<void> emit_to(std::string_view label, std::string_view event, const nlohmann::json& payload);

    // Listener registry, main thread only. `listen` answers the listener's id (for `unlisten`).
    Result<uint64_t> listen(
        std::string_view window_label, std::string_view event, EventTarget target, uint64_t handler_id);
    // Removes the listener with that id if it belongs to the window; false when there is none.
    bool unlisten(std::string_view window_label, std::string_view event, uint64_t listener_id);
    // The window's page went away or reloaded.
    void clear_window(std::string_view window_label);
    size_t listener_count() const { return m_listeners.size(); }

    // The script that hands an event to a page's handlers; exposed for tests.
    static std::string dispatch_script(
        std::string_view event, const std::vector<uint64_t>& handler_ids, const nlohmann::json& payload);

    // Main thread: runs one delivery now. `emit`/`emit_to` post this.
    void deliver(const std::string& event, const std::optional<std::string>& label, const nlohmann::json& payload);

private:
    struct Listener {
        uint64_t id;
        std::string window_label;
        std::string event;
        EventTarget target;
        uint64_t handler_id;
    };

    // Bounds what one page can register, so a page that listens in a loop cannot grow us forever.
    static constexpr size_t kMaxListenersPerWindow = 4096;

    MainPoster m_post_main;
    ScriptRunner m_runner;
    std::vector<Listener> m_listeners;
    uint64_t m_next_id = 1;
};

} // namespace orr
