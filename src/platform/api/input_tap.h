// A listen-only, system-wide tap of the user's clicks and key presses.
//
// Events keep the macOS numbering the agent's logic is written in: the CGEventType of each event,
// the virtual key code (kVK_...) of a key, the modifier-flags word (platform/api/modifiers.h) and
// the pointer location in global points (platform/api/pointer.h). Only three kinds of events are
// delivered: a left button press, a right button press, and the press of a key that is not a
// modifier (modifier keys only change the flags word). A tap never alters or swallows an event.
//
// A source creates a tap on the calling thread; the tap then serves its events on that thread,
// calling the callback for each, until `stop` is requested or its connection ends. The callback
// must be quick: it runs for every press in the session.
#pragma once

#include "core/result.h"
#include "platform/api/types.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <stop_token>

namespace orr::platform {

namespace tap_event {
inline constexpr uint32_t left_mouse_down = 1;
inline constexpr uint32_t right_mouse_down = 3;
inline constexpr uint32_t key_down = 10;
// The system switched the tap off; it is enabled again by the callback.
inline constexpr uint32_t disabled_by_timeout = 0xFFFFFFFE;
inline constexpr uint32_t disabled_by_user_input = 0xFFFFFFFF;
} // namespace tap_event

// The key code of a key that has no macOS virtual key code. Never a real key code (0 is the A key).
inline constexpr uint32_t unknown_mac_keycode = 0xFFFF;

struct TapEvent {
    uint32_t type = tap_event::key_down;
    uint32_t keycode = unknown_mac_keycode; // key events only
    uint64_t flags = 0; // the modifiers held at the event
    Point location {}; // where the pointer was

    bool operator==(const TapEvent&) const = default;
};

using TapCallback = std::function<void(const TapEvent&)>;
// Asked per event (by its type) before the pointer's place is worked out, which may cost a
// request to the display server; an event it answers false for comes with the location {0, 0}.
// None: every event is located.
using TapLocationWanted = std::function<bool(uint32_t type)>;

class InputTap {
public:
    virtual ~InputTap() = default;
    // Serves events on the calling thread until `stop` is requested or the tap's connection ends.
    virtual void run(std::stop_token stop) = 0;
    // Switches the tap on again after a disabled notification. Called from the callback.
    virtual void enable() = 0;
};

class InputTapSource {
public:
    virtual ~InputTapSource() = default;
    // Creates a tap whose events go to `callback`; fails when the system refuses one.
    virtual Result<std::unique_ptr<InputTap>> create(TapCallback callback, TapLocationWanted wanted = {}) = 0;
};

} // namespace orr::platform
