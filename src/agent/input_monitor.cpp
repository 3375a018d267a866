#include "agent/input_monitor.h"

#include "core/log.h"
#include "platform/api/modifiers.h"

#include <system_error>
#include <thread>

namespace orr::agent {
namespace {

namespace flag = platform::mac_flags;
namespace type = platform::tap_event;

void send(const Emitter& emit, std::string_view event, const json& payload)
{
    // A page that cannot be reached misses the event; the tap goes on.
    if (emit)
        (void)emit(event, payload);
}

} // namespace

void start_detached_thread(std::function<void()> body)
{
    std::thread(std::move(body)).detach();
}

void input_tap_callback(
    AgentFlags& flags, const Emitter& emit, platform::InputTap* tap, const platform::TapEvent& event)
{
    if (event.type == type::disabled_by_timeout || event.type == type::disabled_by_user_input) {
        if (tap)
            tap->enable();
        return;
    }

    // The watchers' bookkeeping, whatever the guidance state: a key that goes down while a
    // gesture's modifiers are held makes that gesture part of an ordinary shortcut.
    if (event.type == type::key_down) {
        if (cmd_option_held(event.flags))
            flags.other_key_during_chord.store(true);
        if ((event.flags & (flag::control | flag::shift)) == (flag::control | flag::shift))
            flags.other_key_during_coach.store(true);
    }

    if (!flags.guidance_active.load())
        return;

    if (event.type == type::left_mouse_down || event.type == type::right_mouse_down) {
        send(emit, "companion-user-action",
            json { { "kind", "mouse" }, { "x", event.location.x }, { "y", event.location.y } });
        return;
    }
    if (event.type != type::key_down)
        return;

    uint64_t advance = flags.advance_key.load();
    if (event.keycode == (advance >> 32) && (event.flags & flag::combination_mask) == (advance & 0xffffffffu))
        send(emit, "companion-advance", nullptr);
    else if (event.keycode == escape_keycode)
        send(emit, "companion-cancel", nullptr);
    else
        send(emit, "companion-user-action", json { { "kind", "key" } });
}

bool tap_location_wanted(const AgentFlags& flags, uint32_t event_type)
{
    // Only a click during guidance goes out with its place.
    return flags.guidance_active.load()
        && (event_type == type::left_mouse_down || event_type == type::right_mouse_down);
}

InputMonitor::InputMonitor(
    AgentFlags& flags, platform::InputTapSource* source, Emitter emit, ThreadStarter start_thread)
    : m_flags(flags)
    , m_source(source)
    , m_emit(std::move(emit))
    , m_start_thread(std::move(start_thread))
{
}

InputMonitor::~InputMonitor()
{
    m_stop.request_stop();
    std::unique_lock lock(m_running_mutex);
    m_running_changed.wait(lock, [&] { return m_running == 0; });
}

void InputMonitor::start()
{
    if (m_started.exchange(true))
        return;
    {
        std::lock_guard lock(m_running_mutex);
        ++m_running;
    }
    try {
        m_start_thread([this] { serve(); });
    } catch (const std::system_error&) {
        // No thread: nothing runs, so a later start tries again.
        m_started.store(false);
        std::lock_guard lock(m_running_mutex);
        --m_running;
        m_running_changed.notify_all();
    }
}

void InputMonitor::serve()
{
    auto tap_of_callback = std::make_shared<std::atomic<platform::InputTap*>>(nullptr);
    auto created = m_source ? m_source->create(
                       [this, tap_of_callback](const platform::TapEvent& event) {
                           input_tap_callback(m_flags, m_emit, tap_of_callback->load(), event);
                       },
                       [this](uint32_t type) { return tap_location_wanted(m_flags, type); })
                            : Result<std::unique_ptr<platform::InputTap>>(Error("no input tap source"));
    if (created.is_error()) {
        log_line("[Agent] ", tap_refused_text);
        m_started.store(false);
        m_flags.input_monitor_live.store(false);
    } else {
        std::unique_ptr<platform::InputTap> tap = created.release_value();
        tap_of_callback->store(tap.get());
        m_flags.input_monitor_live.store(true);
        tap->run(m_stop.get_token());
        // The tap ended with its connection (or the monitor is going away): a later start
        // creates a new one.
        tap_of_callback->store(nullptr);
        m_flags.input_monitor_live.store(false);
        m_started.store(false);
    }
    std::lock_guard lock(m_running_mutex);
    --m_running;
    m_running_changed.notify_all();
}

} // namespace orr::agent
