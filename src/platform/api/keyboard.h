// Synthetic key strokes, as the frontmost application receives them.
//
// Keys are named by macOS virtual key codes and the macOS modifier-flags word (the agent's logic
// keeps that numbering); each back-end maps them to its own keys. On X11 the Command flag becomes
// the platform's copy-chord modifier (Control), the key code becomes the key that produces the
// same character in the current layout, and the modifiers the user still holds are released for
// the stroke and pressed again after the key-up, so the application sees exactly the chord.
//
// post_key fails when the event cannot be made (an unknown key code, no synthesis on this
// display); a caller may ignore that. front_window_class names the window the strokes would go
// to (on X11 the active window's WM_CLASS, both parts), so a caller can pick the chord that
// application copies with; none when it cannot be told. Callable from any thread; strokes keep
// their order.
#pragma once

#include "core/result.h"

#include <cstdint>
#include <optional>
#include <string>

namespace orr::platform {

namespace mac_key {
inline constexpr uint16_t ansi_c = 8;
} // namespace mac_key

enum class KeyDirection {
    Down,
    Up,
};

// A window's class as its application names it: on X11 the two parts of WM_CLASS ("xterm",
// "XTerm"); empty parts where it has none.
struct WindowClass {
    std::string instance;
    std::string klass;

    bool operator==(const WindowClass&) const = default;
};

class KeyboardSynth {
public:
    virtual ~KeyboardSynth() = default;
    virtual Result<void> post_key(uint16_t mac_key_code, KeyDirection direction, uint64_t mac_flags) = 0;
    virtual std::optional<WindowClass> front_window_class() = 0;
};

} // namespace orr::platform
