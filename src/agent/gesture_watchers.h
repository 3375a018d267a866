// The two gestures made with modifier keys alone, which no shortcut registration can express:
//
// - the Command+Option chord (Super+Alt here): pressed and let go without another key, it summons
//   the assistant like the agent shortcut;
// - the Control+Shift hold (neither Command nor Option): held for 140 ms it tells the cursor
//   companion where the pointer is, opening the companion first when it is not open.
//
// Each gesture has a polling thread of its own (90 ms and 20 ms) over the session's modifier
// state; the input tap (input_monitor.h) adds whether another key went down meanwhile. The
// decisions of one poll are pure step functions over the watcher's own state, so they can be
// driven on virtual time; the threads only sleep, read and hand the real work to runtime tasks.
//
// The watchers start once each (the first start also starts the tap) and run until the object
// goes (in the product: never).
#pragma once

#include "agent/agent.h"
#include "agent/input_monitor.h"
#include "core/clock.h"
#include "core/json.h"
#include "core/mutex.h"
#include "core/result.h"
#include "core/runtime.h"

#include <atomic>
#include <chrono>
#include <functional>
#include <optional>
#include <string_view>
#include <thread>
#include <vector>

namespace orr::agent {

inline constexpr std::chrono::milliseconds chord_poll_interval { 90 };
inline constexpr std::chrono::milliseconds chord_spacing { 1200 };
inline constexpr std::chrono::milliseconds hold_poll_interval { 20 };
inline constexpr std::chrono::milliseconds hold_time { 140 };

// The chord watcher's own state.
struct ChordWatch {
    bool held_before = false;
    std::optional<Clock::MonotonicTime> last_firing;
};

// Fires unless the last firing was less than the spacing ago; only a firing moves the time.
bool maybe_fire_chord(ChordWatch& watch, Clock::MonotonicTime now);

// One poll of the chord watcher; true when it summons. Consumes `other_key` (the tap's note of a
// key pressed during the chord) with a swap at the release.
bool chord_step(
    ChordWatch& watch, uint64_t flags, bool tap_live, Clock::MonotonicTime now, std::atomic<bool>& other_key);

// The hold watcher's own state.
struct HoldWatch {
    bool held_before = false;
    std::optional<Clock::MonotonicTime> started;
    bool fired = false;
};

enum class HoldAction {
    None,
    Fire, // run the hold's action
    ClearPending, // a hold that never fired ended: forget a position the companion did not take
};

// One poll of the hold watcher. `other_key` is the tap's note of a key pressed during the hold;
// the press clears it.
HoldAction hold_step(
    HoldWatch& watch, uint64_t flags, bool tap_live, Clock::MonotonicTime now, std::atomic<bool>& other_key);

struct CoachStuck {
    double x = 0;
    double y = 0;
    bool operator==(const CoachStuck&) const = default;
};

struct GestureWatcherPorts {
    Agent* agent = nullptr; // the enabled flag, the flags, the modifiers, the pointer, emit
    InputMonitor* input_monitor = nullptr;
    Runtime* runtime = nullptr; // the tasks the gestures start, and the watchers' clock
    // The summon of the agent shortcut with the main window hidden.
    std::function<Result<void>()> summon;
    // Whether the window "cursor-companion" exists (asked from a runtime task).
    std::function<bool()> companion_exists;
    // Opens the cursor companion (from a runtime task); fails with its message.
    std::function<Result<void>()> open_companion;
};

class GestureWatchers {
public:
    explicit GestureWatchers(GestureWatcherPorts ports);
    // Stops the polling threads and waits for them.
    ~GestureWatchers();
    GestureWatchers(const GestureWatchers&) = delete;
    GestureWatchers& operator=(const GestureWatchers&) = delete;

    // Start once each; the first call of either also starts the input tap.
    void start_cmd_option_watcher();
    void start_coach_stuck_watcher();

    // The hold's action: the pointer to the open companion ("coach-stuck"), or stored for the
    // companion it opens. Runs on a runtime task.
    void handle_coach_stuck();
    // The position stored by the last hold that opened the companion, taken out; null when none
    // is pending or its lock is broken.
    json take_coach_stuck();

    PoisonableMutex<std::optional<CoachStuck>>& coach_stuck_for_testing() { return m_coach_stuck; }

private:
    void start_watcher(std::atomic<bool>& started, std::jthread& thread, void (GestureWatchers::*loop)(std::stop_token),
        std::string_view tag, std::string_view name);
    void chord_loop(std::stop_token stop);
    void hold_loop(std::stop_token stop);
    Result<void> coach_stuck();

    GestureWatcherPorts m_ports;
    PoisonableMutex<std::optional<CoachStuck>> m_coach_stuck;
    std::atomic<bool> m_chord_started { false };
    std::atomic<bool> m_hold_started { false };
    std::jthread m_chord_thread;
    std::jthread m_hold_thread;
};

} // namespace orr::agent
