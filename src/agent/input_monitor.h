// The input event tap: the user's clicks and key presses, watched system-wide for the gesture
// watchers and the cursor companion.
//
// start() runs the tap on a thread of its own, once: the first call starts the thread, later calls
// return at once while it runs. When the system refuses the tap the thread logs one line, clears
// the started and live flags and ends, so that the next start (an opening of the companion) tries
// again; a thread that cannot be created clears the started flag the same way.
//
// The callback keeps the watchers' bookkeeping whatever the guidance state (a key pressed while
// Command+Option or Control+Shift is held) and, while guidance is active, tells the pages about
// each click and key press: the next-step key as "companion-advance", Escape as
// "companion-cancel", anything else as "companion-user-action". It never reports which key was
// pressed and never logs a key.
//
// Thread: start() from any thread; the callback runs on the tap's thread; the emitter posts to
// the main loop.
#pragma once

#include "agent/agent.h"
#include "platform/api/input_tap.h"

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <stop_token>
#include <string_view>

namespace orr::agent {

inline constexpr uint32_t escape_keycode = 53;

// Starts `body` on a new detached thread; throws std::system_error when none can be made.
using ThreadStarter = std::function<void(std::function<void()> body)>;
void start_detached_thread(std::function<void()> body);

inline constexpr std::string_view tap_refused_text
    = "input monitor: CGEventTapCreate failed (Input Monitoring not granted?)";

// One event of the tap. `tap` is the tap the event came from (null before it exists).
void input_tap_callback(
    AgentFlags& flags, const Emitter& emit, platform::InputTap* tap, const platform::TapEvent& event);

// Whether the tap works out where an event of `event_type` happened: a click during guidance,
// the only event whose place goes out.
bool tap_location_wanted(const AgentFlags& flags, uint32_t event_type);

class InputMonitor {
public:
    InputMonitor(AgentFlags& flags, platform::InputTapSource* source, Emitter emit,
        ThreadStarter start_thread = start_detached_thread);
    // Ends a running tap and waits for its thread (the product's monitor is never destroyed).
    ~InputMonitor();
    InputMonitor(const InputMonitor&) = delete;
    InputMonitor& operator=(const InputMonitor&) = delete;

    // start_input_monitor: starts the tap's thread unless it was started and has not failed.
    void start();
    bool started() const { return m_started.load(); }

private:
    void serve();

    AgentFlags& m_flags;
    platform::InputTapSource* m_source;
    Emitter m_emit;
    ThreadStarter m_start_thread;
    std::atomic<bool> m_started { false };
    std::stop_source m_stop;

    std::mutex m_running_mutex;
    std::condition_variable m_running_changed;
    int m_running = 0;
};

} // namespace orr::agent
