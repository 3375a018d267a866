// Modifier flags and the pointer from the X server, each thread on its own connection.
//
// The flags word is built from the core modifier state: Shift 0x20000, Control 0x40000, the
// ModN that holds Alt 0x80000, the ModN that holds Super 0x100000, Lock 0x10000; NumLock and
// the other ModN never show. Which ModN holds Alt and Super is read from the server's modifier
// mapping (Mod1 and Mod4 when the keymap does not say).
#pragma once

#include "platform/api/modifiers.h"

#include <memory>

namespace orr::platform::linux_backend {

// X modifier state mask -> macOS flags word, given the masks that hold Alt and Super.
uint64_t mac_flags_from_x_state(unsigned state, unsigned alt_mask, unsigned super_mask);

// Answers 0 while no X display can be opened.
std::unique_ptr<ModifierSource> make_modifier_source();

} // namespace orr::platform::linux_backend
