/*
 * Carries a page's message to a command and the answer back. setup_web_view injects the keyed
 * script and routes messages to handle_message, which checks size, parse, key and access in that
 * order before it passes the request to the plugin router or the dispatcher. A request to be
 * answered gets a ReplyHandle from make_reply, and its platform reply waits in the shared State
 * until the answer reaches the main thread. Messages without the key go to hold, which keeps the
 * reply and counts bursts per window.
 */
#include "lib/bridge/bridge_host.h"

#include "core/log.h"
#include "lib/bridge/bridge_protocol.h"
#include "lib/bridge/bridge_script.h"
#include "platform/api/app.h"
#include "platform/api/webview.h"

namespace orr {

CommandBridge::CommandBridge(
    platform::App& app, EventHub& events, CommandDispatcher& dispatcher, PluginRouter& plugins, BridgeOptions options)
    : m_app(app)
    , m_events(events)
    , m_dispatcher(dispatcher)
    , m_plugins(plugins)
    , m_options(std::move(options))
    , m_state(std::make_shared<State>())
{
    // Reply sinks reach the app through State, so they need no pointer to the bridge itself.
    m_state->app = &app;
    if (!m_options.access) {
        m_options.access = [](std::string_view command, std::string_view label, std::string_view url) {
            return context::check_access(command, label, url);
        };
    }
}

CommandBridge::~CommandBridge()
{
    // Replies still in flight find no state and are dropped on the main thread.
    m_state->app = nullptr;
}

void CommandBridge::install()
{
    m_app.add_web_view_setup([this](platform::WebView& view) { setup_web_view(view); });
    // Captures the app, not the bridge. A delivery to a window that is absent, closed or without a
    // web view is dropped silently; only a script that ran into an error is logged.
    m_events.set_script_runner([app = &m_app](const std::string& label, const std::string& script) {
        auto window = app->window(label);
        if (!window || window->is_closed() || !window->web_view())
            return;
        window->web_view()->evaluate_script(script, [label](Result<std::string> result) {
            if (result.is_error())
                log_line("", "event delivery to " + label + " failed: " + result.error().message());
        });
    });
}

void CommandBridge::setup_web_view(platform::WebView& view)
{
    std::string label = view.window_label();
    view.add_user_script(
        bridge_script(m_options.secret, label, platform_name()), platform::ScriptInjection::TopFrameAtDocumentStart);
    auto installed = view.set_script_message_handler(std::string(kBridgeHandlerName),
        [this](const platform::ScriptMessage& message, std::shared_ptr<platform::ScriptMessageReply> reply) {
            handle_message(message, std::move(reply));
        });
    if (installed.is_error())
        log_line("", "command bridge for " + label + ": " + installed.error().message());
    // A new page (a reload included) starts without listeners; the old page's are gone with it.
    view.on_load_committed([this, label](const std::string&) { m_events.clear_window(label); });
}

void CommandBridge::hold(
    std::shared_ptr<platform::ScriptMessageReply> reply, const std::string& window_label, std::string_view what)
{
    if (m_held.size() >= kMaxHeldReplies)
        m_held.pop_front();
    m_held.push_back(std::move(reply));

    KeylessBurst& burst = m_keyless[window_label];
    // With a timer, five such messages within one interval give one line at once and unreported =
    // 4; the timer then logs "4 more messages" and starts another interval. If that one stays
    // quiet, the burst closes and the next message is logged at once again.
    if (burst.open) {
        ++burst.unreported;
        return;
    }
    log_line(
        "", "command bridge: dropped " + std::string(what) + " without the launch key from window " + window_label);
    if (m_options.timer) {
        burst.open = true;
        schedule_keyless_report(window_label);
    }
}

void CommandBridge::schedule_keyless_report(const std::string& window_label)
{
    // The bridge holds the lasting reference to State, so an expired pointer means the bridge is
    // gone. The task must test this before it touches any member through `this`.
    std::weak_ptr<State> alive = m_state;
    m_options.timer(kKeylessBurstInterval, [this, alive, window_label] {
        if (alive.expired())
            return;
        KeylessBurst& burst = m_keyless[window_label];
        if (burst.unreported == 0) {
            burst.open = false;
            return;
        }
        log_line("",
            "command bridge: dropped " + std::to_string(burst.unreported) + " more "
                + (burst.unreported == 1 ? "message" : "messages") + " without the launch key from window "
                + window_label);
        burst.unreported = 0;
        // The flood goes on: one line per interval until an interval passes without one.
        schedule_keyless_report(window_label);
    });
}

ReplyHandle CommandBridge::make_reply(std::shared_ptr<platform::ScriptMessageReply> reply)
{
    // The id, not the platform reply, is what the sink captures. The reply object stays in State,
    // so a worker that keeps or drops a ReplyHandle copy never owns or releases it.
    uint64_t id = m_state->next_id++;
    m_state->pending.emplace(id, std::move(reply));
    std::weak_ptr<State> weak = m_state;
    auto finish = [weak, id](const std::string& envelope) {
        auto state = weak.lock();
        if (!state)
            return;
        auto it = state->pending.find(id);
        if (it == state->pending.end())
            return;
        // Taken out of the map before it is answered, so the entry no longer counts as pending and
        // a second call with the same id finds nothing.
        auto platform_reply = std::move(it->second);
        state->pending.erase(it);
        if (!platform_reply->is_answered())
            platform_reply->return_text(envelope);
    };
    return ReplyHandle([weak, finish](ReplyOutcome outcome) {
        auto state = weak.lock();
        if (!state || !state->app)
            return;
        // Built on the answering thread, so only finished text has to cross to the main thread.
        std::string envelope = reply_envelope(outcome);
        // WebKit objects are touched on the main thread only; a worker's answer travels there.
        if (state->app->is_main_thread())
            finish(envelope);
        else
            state->app->post_main([finish, envelope = std::move(envelope)]() { finish(envelope); });
    });
}

void CommandBridge::handle_message(
    const platform::ScriptMessage& message, std::shared_ptr<platform::ScriptMessageReply> reply)
{
    // Our own script always writes the key first, so a message it sent that cannot be read
    // (too large, or arguments JSON cannot carry) is answered with the reason instead of leaving
    // the page's promise waiting for ever.
    auto from_own_script = [&] {
        // A plain prefix test works on text that was never parsed or failed to parse. The
        // empty-secret check matters because the prefix would otherwise match any message that
        // opens with an empty key.
        std::string keyed_prefix = "{\"key\":\"" + m_options.secret + "\"";
        return message.string_value && !m_options.secret.empty() && message.string_value->starts_with(keyed_prefix);
    };
    // The limit itself is still accepted: 67,108,864 bytes are parsed, one more is not.
    if (message.string_value && message.string_value->size() > kMaxMessageBytes) {
        // Not parsed at all.
        if (from_own_script()) {
            make_reply(std::move(reply)).reject("bridge message too large");
            return;
        }
        hold(std::move(reply), message.window_label, "an oversized message");
        return;
    }
    auto parsed = message.string_value ? parse_bridge_message(*message.string_value)
                                       : Result<BridgeMessage>(Error("bridge message is not a string"));
    if (parsed.is_error() && from_own_script()) {
        make_reply(std::move(reply)).reject("malformed bridge message: " + parsed.error().message());
        return;
    }
    // The order of the two tests matters: value() may be read only once the parse is known to have
    // succeeded.
    if (parsed.is_error() || !secrets_match(m_options.secret, parsed.value().key)) {
        hold(std::move(reply), message.window_label, "a message");
        return;
    }
    BridgeMessage request = parsed.release_value();
    // The window label and page address come from the platform's message, not from the request the
    // page wrote.
    context::AclDecision decision = m_options.access(request.command, message.window_label, message.page_uri);
    // From here the request is owed an answer. If a command drops every copy of the handle
    // unanswered, the handle's own state rejects it.
    ReplyHandle handle = make_reply(std::move(reply));

    switch (decision.verdict) {
    case context::AclDecision::Verdict::refused:
    case context::AclDecision::Verdict::plugin_not_found:
        handle.reject(decision.message);
        return;
    case context::AclDecision::Verdict::run_plugin_command: {
        // Must come before the std::get below, which throws when the payload holds the other
        // alternative.
        if (std::holds_alternative<BytesPayload>(request.payload)) {
            handle.reject("plugin commands take a JSON object, not a bytes payload");
            return;
        }
        m_plugins.dispatch(PluginRequest { decision.plugin, decision.command,
            std::get<nlohmann::json>(std::move(request.payload)), message.window_label, handle });
        return;
    }
    case context::AclDecision::Verdict::run_app_command: {
        // Copied first, since request.command is moved into the CommandRequest and the not-found
        // text still needs it. The handle is likewise passed as a copy, so it can still reject
        // here.
        std::string name = request.command;
        bool handled = m_dispatcher.dispatch_command(CommandRequest { std::move(request.command),
            std::move(request.payload), message.window_label, handle, std::move(request.repeated_fields) });
        if (!handled)
            handle.reject(command_not_found_text(name));
        return;
    }
    }
}

} // namespace orr
