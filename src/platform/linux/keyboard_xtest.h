// Synthetic key strokes on X11 through the XTEST extension, on a connection of their own.
//
// A stroke maps the macOS key code to the key that produces the same character in the current
// layout (so the copy is "c" on a Dvorak keymap too) and the Command flag to Control, the
// platform's copy-chord modifier; Shift, Control and Option map to Shift_L, Control_L and Alt_L.
// The key-down first releases every modifier key still held (the user's fingers are on the
// agent's shortcut), presses the chord's modifiers and the key; the key-up releases them and
// presses the held modifiers again. Only the letter keys of the ANSI layout are known.
#pragma once

#include "core/result.h"
#include "platform/api/keyboard.h"

#include <cstdint>
#include <memory>
#include <optional>

namespace orr::platform::linux_backend {

// The X keysym of a macOS ANSI letter key code (kVK_ANSI_A .. kVK_ANSI_Z), or none.
std::optional<uint32_t> keysym_for_mac_key(uint16_t mac_key_code);

// Fails when no X display can be reached or it has no XTEST.
Result<std::unique_ptr<KeyboardSynth>> make_xtest_keyboard();
// The same, or a keyboard whose every stroke fails with that reason: a display without XTEST
// loses the synthetic copy, not the whole agent.
std::unique_ptr<KeyboardSynth> make_xtest_keyboard_or_unavailable();

} // namespace orr::platform::linux_backend
