// The native side of the agent's own windows (the island, the companion): the system's number
// for a window, where it shows up, its level, and being made key for the user's event; and the
// two questions the agent asks before opening one: the primary monitor and whether a compositing
// manager runs.
//
// Numbers and bits keep their AppKit meaning (window levels as in window.h, collection-behaviour
// bits below); each back-end maps what its system has a form for and ignores the rest. Every
// member is main-thread only, like Window.
#pragma once

#include "platform/api/types.h"
#include "platform/api/window.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace orr::platform {

// NSWindowCollectionBehavior bits.
namespace collection_behavior {
inline constexpr uint64_t can_join_all_spaces = 0x1;
inline constexpr uint64_t transient = 0x8;
inline constexpr uint64_t stationary = 0x10;
inline constexpr uint64_t ignores_cycle = 0x40;
inline constexpr uint64_t full_screen_auxiliary = 0x100;
inline constexpr uint64_t full_screen_none = 0x200;
inline constexpr uint64_t auxiliary = 0x20000;
} // namespace collection_behavior

class NativeWindow {
public:
    virtual ~NativeWindow() = default;

    // The system's number for the window (on X11 its client window's XID); 0 while it has none.
    virtual uint32_t window_number() = 0;
    virtual void set_collection_behavior(uint64_t bits) = 0;
    virtual void set_level(int level) = 0;
    // Orders the window front and gives it the keyboard, on behalf of the user event at
    // `event_time` (the X server time of the key press that asked for the window; 0 when there
    // was none, for the system's own idea of the latest user event).
    virtual void make_key_and_order_front(uint32_t event_time) = 0;
    // Runs `callback` once, on the main thread, when the native window goes, however it goes.
    virtual void on_destroyed(std::function<void()> callback) = 0;
};

struct MonitorInfo {
    Size physical; // pixels
    double scale_factor; // physical pixels per logical point
    Point position {}; // top-left corner in physical pixels, on the screen of all monitors
    std::string name {};
};

class NativeWindows {
public:
    virtual ~NativeWindows() = default;

    // The native window behind `window`; null when there is none (closed, or not this back-end's).
    virtual std::shared_ptr<NativeWindow> native_window(const std::shared_ptr<Window>& window) = 0;
    // None when the system names no primary monitor.
    virtual std::optional<MonitorInfo> primary_monitor() = 0;
    // Every attached monitor; empty when the system lists none.
    virtual std::vector<MonitorInfo> monitors() = 0;
    // Without one, a transparent window is drawn opaque: a full-screen one would hide the screen.
    virtual bool has_compositing_manager() = 0;
};

} // namespace orr::platform
