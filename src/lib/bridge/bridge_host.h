// The native end of the command bridge: one script-message handler per web view.
//
// For every message, on the main thread: the per-launch secret (a message without it gets no
// answer at all, and its reply object is held so the page's promise stays pending instead of
// resolving with `undefined`; the first of a burst of such messages from a window is logged at
// once, the rest as one count per burst interval), the parse, the access check ("Command {} not allowed by ACL",
// "plugin {} not found"), then the plugin router for "plugin:" names or the command dispatcher
// ("Command {} not found" when it does not know the name). Every reply is a JSON envelope and is
// handed to WebKit on the main thread, whichever thread answered.
//
// `install` adds the bridge script and the handler to every web view created afterwards, clears
// a window's event listeners whenever its page commits a new load, and lets the event hub run
// its scripts in the windows. The bridge must outlive the App's web views.
#pragma once

#include "context/access_check.h"
#include "lib/bridge/dispatcher.h"
#include "lib/plugins/event/event_hub.h"
#include "lib/plugins/plugin_router.h"

#include <chrono>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>

namespace orr::platform {
class App;
class ScriptMessageReply;
struct ScriptMessage;
class WebView;
} // namespace orr::platform

namespace orr {

using AccessCheck = std::function<context::AclDecision(
    std::string_view command, std::string_view window_label, std::string_view page_url)>;

// Runs `task` on the main thread once `delay` has passed.
using MainTimer = std::function<void(std::chrono::milliseconds delay, std::function<void()> task)>;

struct BridgeOptions {
    // Hex digits; see make_launch_secret().
    std::string secret = {};
    // Defaults to the built-in capability table and origin policy.
    AccessCheck access = {};
    // Measures the bursts of messages without the key; without one, each such message is logged.
    MainTimer timer = {};
};

class CommandBridge {
public:
    CommandBridge(platform::App& app, EventHub& events, CommandDispatcher& dispatcher, PluginRouter& plugins,
        BridgeOptions options);
    ~CommandBridge();

    // Main thread, before the first window is created.
    void install();

    // Main thread: one message from a page.
    void handle_message(const platform::ScriptMessage& message, std::shared_ptr<platform::ScriptMessageReply> reply);

    // Replies of messages without the secret, kept unanswered (bounded; the oldest goes first).
    size_t held_reply_count() const { return m_held.size(); }

    // How many replies of messages without the secret are kept. A held reply costs a few dozen
    // bytes; only past this many does the oldest resolve (with `undefined`), so a page that posts
    // in a loop cannot grow the process without bound.
    static constexpr size_t kMaxHeldReplies = 1 << 16;
    // A burst of messages without the secret from one window is logged as its first line and
    // then one count per interval while it lasts.
    static constexpr std::chrono::milliseconds kKeylessBurstInterval { 10'000 };
    // Replies waiting for a command to answer.
    size_t pending_reply_count() const { return m_state->pending.size(); }

private:
    struct State {
        platform::App* app;
        std::unordered_map<uint64_t, std::shared_ptr<platform::ScriptMessageReply>> pending;
        uint64_t next_id = 1;
    };

public:
    // The largest message read (a screenshot for text recognition is a few MiB as Base64).
    static constexpr size_t kMaxMessageBytes = 64 * 1024 * 1024;

private:
    void hold(
        std::shared_ptr<platform::ScriptMessageReply> reply, const std::string& window_label, std::string_view what);
    void schedule_keyless_report(const std::string& window_label);
    ReplyHandle make_reply(std::shared_ptr<platform::ScriptMessageReply> reply);
    void setup_web_view(platform::WebView& view);

    platform::App& m_app;
    EventHub& m_events;
    CommandDispatcher& m_dispatcher;
    PluginRouter& m_plugins;
    BridgeOptions m_options;
    std::shared_ptr<State> m_state;
    std::deque<std::shared_ptr<platform::ScriptMessageReply>> m_held;
    // Per window: messages without the secret since the last line logged, and whether a burst
    // (a line logged less than an interval ago) is going on.
    struct KeylessBurst {
        size_t unreported = 0;
        bool open = false;
    };
    std::map<std::string, KeylessBurst, std::less<>> m_keyless;
};

} // namespace orr
