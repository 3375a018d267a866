// What the accessibility thread asks the X server: the active window's process and identity, the
// client windows with their classes and titles, activation changes, and whether XTest and screen
// reads are available.
//
// XCB on a connection of its own, so a window that vanishes between two requests is an error
// value for this caller, never a call of the process-wide Xlib error handler that GDK owns.
// Not thread-safe: thread_desktop() is used on the accessibility thread only, whose main context
// also dispatches the activation watch; an instance of another owner (which never watches) is
// used by that owner alone, under its own lock. Every request degrades to "none" while no display can be reached.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace orr::platform::linux_backend {

struct ActiveApplication {
    int pid = 0;
    // The lower-cased class of the active window's WM_CLASS ("firefox-esr"), else the process name.
    std::optional<std::string> identity;
};

// A client window as the window manager lists it.
struct WindowInfo {
    std::uint32_t window = 0;
    int pid = 0; // _NET_WM_PID, 0 when unknown
    std::string instance; // WM_CLASS, both parts ("Navigator", "firefox-esr"); empty when missing
    std::string klass;
    std::string title; // _NET_WM_NAME, else WM_NAME
};

class X11Desktop {
public:
    X11Desktop();
    ~X11Desktop();
    X11Desktop(const X11Desktop&) = delete;
    X11Desktop& operator=(const X11Desktop&) = delete;

    // The process of the window named by _NET_ACTIVE_WINDOW; none without one or without its
    // _NET_WM_PID.
    std::optional<ActiveApplication> active_application();

    // The window named by _NET_ACTIVE_WINDOW, else (no window manager) the top-level window that
    // holds the input focus; none without either.
    std::optional<WindowInfo> active_window();
    // The windows of _NET_CLIENT_LIST, in its order; none without a window manager keeping it.
    std::optional<std::vector<WindowInfo>> client_windows();

    // Calls `changed` with the new pid (0 for none) whenever _NET_ACTIVE_WINDOW names a window
    // of another process than before. Dispatched on the accessibility thread's main context.
    void watch_activations(std::function<void(int pid)> changed);
    void stop_watching();

    bool has_xtest();
    // A one-pixel read of the root window succeeds.
    bool can_read_screen();

private:
    struct State;
    std::unique_ptr<State> m_state;
};

// The accessibility thread's desktop connection; call on that thread only.
X11Desktop& thread_desktop();

} // namespace orr::platform::linux_backend
