#include "lib/plugins/event/event_hub.h"

#include "core/json.h"

#include <algorithm>
#include <map>

namespace orr {

namespace {

Error invalid_event_name(std::string_view event)
{
    return Error("invalid event name `" + std::string(event) + "`");
}

} // namespace

bool is_valid_event_name(std::string_view name)
{
    if (name.empty())
        return false;
    return std::all_of(name.begin(), name.end(), [](char c) {
        return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '/'
            || c == ':' || c == '_';
    });
}

EventHub::EventHub(MainPoster post_main)
    : m_post_main(std::move(post_main))
{
}

void EventHub::set_script_runner(ScriptRunner runner)
{
    m_runner = std::move(runner);
}

Result<void> EventHub::emit(std::string_view event, const nlohmann::json& payload)
{
    if (!is_valid_event_name(event))
        return invalid_event_name(event);
    m_post_main([this, event = std::string(event), payload]() { deliver(event, std::nullopt, payload); });
    return {};
}

Result<void> EventHub::emit_to(std::string_view label, std::string_view event, const nlohmann::json& payload)
{
    if (!is_valid_event_name(event))
        return invalid_event_name(event);
    m_post_main(
        [this, event = std::string(event), label = std::string(label), payload]() { deliver(event, label, payload); });
    return {};
}

Result<uint64_t> EventHub::listen(
    std::string_view window_label, std::string_view event, EventTarget target, uint64_t handler_id)
{
    if (!is_valid_event_name(event))
        return invalid_event_name(event);
    size_t own = std::count_if(
        m_listeners.begin(), m_listeners.end(), [&](const Listener& l) { return l.window_label == window_label; });
    if (own >= kMaxListenersPerWindow)
        return Error("too many event listeners in window `" + std::string(window_label) + "`");
    uint64_t id = m_next_id++;
    m_listeners.push_back({ id, std::string(window_label), std::string(event), std::move(target), handler_id });
    return id;
}

bool EventHub::unlisten(std::string_view window_label, std::string_view event, uint64_t listener_id)
{
    auto it = std::find_if(m_listeners.begin(), m_listeners.end(),
        [&](const Listener& l) { return l.id == listener_id && l.window_label == window_label && l.event == event; });
    if (it == m_listeners.end())
        return false;
    m_listeners.erase(it);
    return true;
}

void EventHub::clear_window(std::string_view window_label)
{
    std::erase_if(m_listeners, [&](const Listener& l) { return l.window_label == window_label; });
}

std::string EventHub::dispatch_script(
    std::string_view event, const std::vector<uint64_t>& handler_ids, const nlohmann::json& payload)
{
    // Everything the page sees is JSON-encoded, never pasted in raw; payloads carry texts from
    // the system (titles, clipboard), so a stray invalid byte is replaced rather than thrown on.
    // The trailing `;0` gives the evaluation a result WebKit can return; a script ending in
    // `undefined` is reported as an "Unsupported result type" error although it ran.
    std::string script = "window.__ORRIVALE_IPC__._dispatch(";
    script += dump_json(nlohmann::json(std::string(event)));
    script += ',';
    script += dump_json(nlohmann::json(handler_ids));
    script += ',';
    script += dump_json(payload);
    script += ");0";
    return script;
}

void EventHub::deliver(const std::string& event, const std::optional<std::string>& label, const nlohmann::json& payload)
{
    // Window label -> handler ids, in registration order within a window.
    std::map<std::string, std::vector<uint64_t>> by_window;
    for (const auto& listener : m_listeners) {
        if (listener.event != event)
            continue;
        if (label) {
            // Addressed to one window: its own listeners that take every emit or that address it.
            if (listener.window_label != *label)
                continue;
            if (listener.target.kind == EventTarget::Kind::AnyLabel && listener.target.label != *label)
                continue;
        }
        by_window[listener.window_label].push_back(listener.handler_id);
    }
    if (!m_runner)
        return;
    for (const auto& [window, ids] : by_window)
        m_runner(window, dispatch_script(event, ids, payload));
}

} // namespace orr
