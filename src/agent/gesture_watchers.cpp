/*
 * Polls the modifier keys on two threads and turns the readings into gestures. Each loop hands the
 * current flags and the tap's liveness to its step function, together with state only that thread
 * touches, and spawns a runtime task when a gesture fires so that slow work does not hold up
 * polling. The other-key flags are shared with the input tap, and a press clears them. A hold's
 * stored position passes under a lock to the page that takes it.
 */
#include "agent/gesture_watchers.h"

#include "core/debug_text.h"
#include "core/log.h"

#include <system_error>

namespace orr::agent {
namespace {

// Truncates to whole milliseconds before comparing: 139.9 ms counts as 139 and is still below 140.
bool whole_milliseconds_below(Clock::Duration elapsed, std::chrono::milliseconds limit)
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(elapsed) < limit;
}

} // namespace

// With a firing at 1000 ms, a try at 2199 ms is refused and one at 2200 ms passes. Refused tries
// leave the time alone, so repeated tries cannot postpone the next firing.
bool maybe_fire_chord(ChordWatch& watch, Clock::MonotonicTime now)
{
    if (watch.last_firing && now - *watch.last_firing < chord_spacing)
        return false;
    watch.last_firing = now;
    return true;
}

// Acts only when the held state changes between polls. With the tap live, the press clears the
// note and the release fires unless a key was noted; without it, the press itself fires and the
// release does nothing.
bool chord_step(
    ChordWatch& watch, uint64_t flags, bool tap_live, Clock::MonotonicTime now, std::atomic<bool>& other_key)
{
    bool held = cmd_option_held(flags);
    // The new state is stored before any return, so every path leaves it right for the next poll.
    bool held_before = std::exchange(watch.held_before, held);
    if (held && !held_before) {
        // Drops a key noted before the chord began, which would otherwise spoil it at the release.
        other_key.store(false);
        // Without the tap a key typed during the chord cannot be seen: fire at the press.
        return tap_live ? false : maybe_fire_chord(watch, now);
    }
    if (!held && held_before && tap_live) {
        if (other_key.exchange(false))
            return false; // part of an ordinary shortcut
        return maybe_fire_chord(watch, now);
    }
    return false;
}

HoldAction hold_step(
    HoldWatch& watch, uint64_t flags, bool tap_live, Clock::MonotonicTime now, std::atomic<bool>& other_key)
{
    bool held = ctrl_shift_held(flags);
    bool held_before = std::exchange(watch.held_before, held);
    if (held && !held_before) {
        watch.started = now;
        other_key.store(false);
        watch.fired = false;
        return HoldAction::None;
    }
    // The note is read without being cleared here, so one key typed early keeps the rest of this
    // hold from firing.
    if (held) {
        if (watch.fired)
            return HoldAction::None;
        if (tap_live && other_key.load())
            return HoldAction::None; // typing a shortcut, not holding
        // Time counts from the poll that first saw the keys. Seen at 0 ms, polls up to 120 ms do
        // nothing and the one at 140 ms fires, once per hold.
        if (!watch.started || whole_milliseconds_below(now - *watch.started, hold_time))
            return HoldAction::None;
        watch.fired = true;
        return HoldAction::Fire;
    }
    // A hold that fired keeps its stored position, since the page it opened may not have taken it
    // yet.
    if (held_before) {
        watch.started.reset();
        return watch.fired ? HoldAction::None : HoldAction::ClearPending;
    }
    return HoldAction::None;
}

GestureWatchers::GestureWatchers(GestureWatcherPorts ports)
    : m_ports(std::move(ports))
{
}

GestureWatchers::~GestureWatchers()
{
    // The threads sleep on the runtime's clock with their stop tokens: asking them to stop wakes
    // them, and the jthreads join as they go.
    m_chord_thread.request_stop();
    // Both threads are told to stop before either is joined, so the two waits overlap. They are
    // the last members and go first, while the ports and the lock their loops use still exist.
    m_hold_thread.request_stop();
}

void GestureWatchers::start_watcher(std::atomic<bool>& started, std::jthread& thread,
    void (GestureWatchers::*loop)(std::stop_token), std::string_view tag, std::string_view name)
{
    // The exchange lets one caller through even when two arrive together; the others return
    // without touching the thread.
    if (started.exchange(true))
        return;
    if (m_ports.input_monitor)
        m_ports.input_monitor->start();
    try {
        thread = std::jthread([this, loop](std::stop_token stop) { (this->*loop)(stop); });
    } catch (const std::system_error& error) {
        // No thread: a later start tries again.
        started.store(false);
        log_line(tag, std::string(name) + " could not start: " + error.what());
    }
}

void GestureWatchers::start_cmd_option_watcher()
{
    start_watcher(m_chord_started, m_chord_thread, &GestureWatchers::chord_loop, "[Agent] ", "Cmd+Option watcher");
}

void GestureWatchers::start_coach_stuck_watcher()
{
    start_watcher(m_hold_started, m_hold_thread, &GestureWatchers::hold_loop, "[Coach] ", "hold watcher");
}

void GestureWatchers::chord_loop(std::stop_token stop)
{
    Clock& clock = m_ports.runtime->clock();
    AgentFlags& flags = m_ports.agent->flags();
    platform::ModifierSource* modifiers = m_ports.agent->services().modifiers;
    ChordWatch watch;
    while (clock.sleep_for(chord_poll_interval, stop)) {
        // Without a modifier source nothing ever counts as held, so the loop keeps running but no
        // gesture begins.
        uint64_t held = modifiers ? modifiers->current_flags() : 0;
        bool live = flags.input_monitor_live.load();
        if (!chord_step(watch, held, live, clock.monotonic_now(), flags.other_key_during_chord))
            continue;
        // The task takes its own copy of the summon function; an empty one is logged as an error.
        m_ports.runtime->spawn([summon = m_ports.summon] {
            Result<void> summoned = summon ? summon() : Result<void>(Error("the summon is not available"));
            if (summoned.is_error())
                log_line("[Agent] ", "Cmd+Option chord handler error: " + summoned.error().message());
        });
    }
}

void GestureWatchers::hold_loop(std::stop_token stop)
{
    Clock& clock = m_ports.runtime->clock();
    AgentFlags& flags = m_ports.agent->flags();
    platform::ModifierSource* modifiers = m_ports.agent->services().modifiers;
    HoldWatch watch;
    while (clock.sleep_for(hold_poll_interval, stop)) {
        uint64_t held = modifiers ? modifiers->current_flags() : 0;
        bool live = flags.input_monitor_live.load();
        switch (hold_step(watch, held, live, clock.monotonic_now(), flags.other_key_during_coach)) {
        case HoldAction::None:
            break;
        case HoldAction::Fire:
            // This task works through the watchers object, which must still exist when it runs.
            m_ports.runtime->spawn([this] { handle_coach_stuck(); });
            break;
        case HoldAction::ClearPending:
            // A broken lock leaves the value as it is.
            (void)m_coach_stuck.with_lock(
                poisoned_lock_message, [](std::optional<CoachStuck>& pending) { pending.reset(); });
            break;
        }
    }
}

void GestureWatchers::handle_coach_stuck()
{
    Result<void> shown = coach_stuck();
    if (shown.is_error())
        log_line("[Coach] ", "hold-to-peek show error: " + shown.error().message());
}

Result<void> GestureWatchers::coach_stuck()
{
    Agent& agent = *m_ports.agent;
    bool enabled = false;
    {
        // The lock is held just long enough to copy the flag, so the pointer query, the event and
        // the opening run without it.
        auto state = TRY(agent.state().lock(poisoned_lock_message));
        enabled = state->enabled;
    }
    if (!enabled) {
        log_line("[Coach] ", "Agent not enabled, ignoring stuck hotkey");
        return {};
    }
    platform::PointerSource* pointer = agent.services().pointer;
    if (!pointer)
        return Error("Failed to create CGEvent");
    platform::Point where = TRY(pointer->position());
    log_line("[Coach] ", "Stuck at (" + float_text(where.x) + ", " + float_text(where.y) + ")");

    // An open companion hears the position as an event and nothing is stored. Otherwise the
    // position is stored before the opening starts, so the new page can find it however soon it
    // asks.
    if (m_ports.companion_exists && m_ports.companion_exists()) {
        if (agent.services().emit_to_all)
            (void)agent.services().emit_to_all("coach-stuck", json { { "x", where.x }, { "y", where.y } });
        return {};
    }
    // A broken lock stores nothing; the companion still opens.
    (void)m_coach_stuck.with_lock(poisoned_lock_message, [&](std::optional<CoachStuck>& pending) {
        pending = CoachStuck { where.x, where.y };
    });
    // A failed opening leaves the position stored until it is taken, overwritten by a later hold
    // or cleared by one that ends without firing.
    if (!m_ports.open_companion)
        return Error("the cursor companion is not available");
    return m_ports.open_companion();
}

json GestureWatchers::take_coach_stuck()
{
    // Reading and emptying happen under one lock, so two callers cannot both receive the same
    // position.
    auto taken = m_coach_stuck.with_lock(
        poisoned_lock_message, [](std::optional<CoachStuck>& pending) { return std::exchange(pending, std::nullopt); });
    if (taken.is_error() || !taken.value())
        return nullptr;
    return json { { "x", taken.value()->x }, { "y", taken.value()->y } };
}

} // namespace orr::agent
