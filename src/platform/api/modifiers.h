// The state of the modifier keys, as the macOS modifier-flags word.
//
// The agent's logic keeps the macOS numbering (CGEventFlags); each back-end builds the word
// from what its system reports. Called from any thread, often (the watchers poll every 20 and
// 90 ms), so an answer is one cheap query. A source that cannot ask the system answers 0 (no
// modifier held) instead of failing.
#pragma once

#include <cstdint>

namespace orr::platform {

namespace mac_flags {
inline constexpr uint64_t caps_lock = 0x10000;
inline constexpr uint64_t shift = 0x20000;
inline constexpr uint64_t control = 0x40000;
inline constexpr uint64_t option = 0x80000;
inline constexpr uint64_t command = 0x100000;
// The four modifiers that make up a combination (Caps Lock excluded).
inline constexpr uint64_t combination_mask = shift | control | option | command;
} // namespace mac_flags

class ModifierSource {
public:
    virtual ~ModifierSource() = default;
    // The modifiers held now, over every keyboard.
    virtual uint64_t current_flags() = 0;
};

} // namespace orr::platform
