// What a command body knows about the request it serves.
//
// Built by the dispatcher for one call and alive until the body returns. A body that answers
// later keeps only the ReplyHandle from `defer()` and copies of what it needs; the application,
// event hub and runtime pointers outlive every request.
#pragma once

#include "commands/reply.h"

#include <string>
#include <utility>

namespace orr::platform {
class App; // platform/api/app.h: windows by label, the main loop
}

namespace orr {

class Runtime; // core/runtime.h: tasks, the blocking pool, timers
class EventHub; // plugins/event/event_hub.h: events to the pages

using platform::App;

class CommandContext {
public:
    CommandContext(
        std::string command, std::string window_label, App* app, EventHub* events, Runtime* runtime, ReplyHandle reply)
        : m_command(std::move(command))
        , m_window_label(std::move(window_label))
        , m_app(app)
        , m_events(events)
        , m_runtime(runtime)
        , m_reply(std::move(reply))
    {
    }

    const std::string& command() const { return m_command; }
    // The label of the window whose page sent the request ("main", "agent-island", ...).
    const std::string& window_label() const { return m_window_label; }
    // Null only in tests that build a context without an application.
    App* app() const { return m_app; }
    EventHub* events() const { return m_events; }
    Runtime* runtime() const { return m_runtime; }

    // Takes the reply for answering later; the body then returns Deferred{}.
    ReplyHandle defer()
    {
        m_deferred = true;
        return m_reply;
    }
    bool is_deferred() const { return m_deferred; }

private:
    std::string m_command;
    std::string m_window_label;
    App* m_app;
    EventHub* m_events;
    Runtime* m_runtime;
    ReplyHandle m_reply;
    bool m_deferred = false;
};

} // namespace orr
