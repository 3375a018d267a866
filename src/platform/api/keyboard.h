// Synthetic key strokes, as the frontmost application receives them.
//
// Keys are named by macOS virtual key codes and the macOS modifier-flags word (the agent's logic
// keeps that numbering); each back-end maps them to its own keys. On X11 the Command flag becomes
// the platform's copy-chord modifier (Control), the key code becomes the key that produces the
// same character in the current layout, and the modifiers the user still holds are released for
// the stroke and pressed again after the key-up, so the application sees exactly the chord.
//
// post_key fails when the event cannot be made (an unknown key code, no synthesis on this
// display); a caller may ignore that. Callable from any thread; strokes keep their order.
#pragma once

#include "core/result.h"

#include <cstdint>

namespace orr::platform {

namespace mac_key {
inline constexpr uint16_t ansi_c = 8;
} // namespace mac_key

enum class KeyDirection {
    Down,
    Up,
};

class KeyboardSynth {
public:
    virtual ~KeyboardSynth() = default;
    virtual Result<void> post_key(uint16_t mac_key_code, KeyDirection direction, uint64_t mac_flags) = 0;
};

} // namespace orr::platform
