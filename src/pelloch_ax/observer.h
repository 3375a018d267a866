// The change counter: one number that grows whenever the frontmost application's interface may
// have changed.
//
// It grows by one for every notification of the observed application and for every application
// activation; it is never reset and wraps around after the largest signed 64-bit value. The
// observer binds to the frontmost application, but never to this process: while our own window
// is in front it stays on the application that was in front before.
//
// Threads: start() and stop() only schedule their work on the module's queue and return at
// once; that work, the rebinds and the source's handlers all run on the queue. sequence() may be
// read from any thread.
#pragma once

#include "platform/api/accessibility.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <string_view>

namespace orr::pelloch_ax {

// The notifications registered on the observed application, in registration order.
inline constexpr std::array<std::string_view, 11> observed_notifications {
    "AXFocusedUIElementChanged",
    "AXFocusedWindowChanged",
    "AXMainWindowChanged",
    "AXWindowCreated",
    "AXUIElementDestroyed",
    "AXValueChanged",
    "AXTitleChanged",
    "AXSelectedTextChanged",
    "AXSelectedChildrenChanged",
    "AXRowCountChanged",
    "AXLayoutChanged",
};

class ChangeObserver {
public:
    // The three must outlive the observer; the source's handlers are set here.
    ChangeObserver(platform::AccessibilityQueue& queue, platform::AccessibilityBackend& frontmost,
        platform::AxObserverSource& source, int own_pid);

    void start();
    void stop();
    int64_t sequence() const;

    // Read on the queue (tests).
    int observed_pid() const { return m_observed_pid; }
    bool is_started() const { return m_started; }

private:
    void start_on_queue();
    void stop_on_queue();
    void rebind_check();
    void bind(int pid);
    void bump();

    platform::AccessibilityQueue& m_queue;
    platform::AccessibilityBackend& m_frontmost;
    platform::AxObserverSource& m_source;
    const int m_own_pid;

    // Unsigned, so the increment wraps without undefined behaviour; read back as signed.
    std::atomic<uint64_t> m_sequence { 0 };
    // Touched only on the queue.
    bool m_started = false;
    bool m_bound = false;
    int m_observed_pid = 0;
};

} // namespace orr::pelloch_ax
