// The server's keyboard and modifier mappings, as the X11 back-ends read them over XCB.
//
// A snapshot: read it again after a MappingNotify. keycode_for finds the key that carries a keysym
// in any column of the current layout (the unshifted column first); super and alt are the ModN
// masks that hold Super_L/R and Alt_L/R or Meta_L/R (Mod4 and Mod1 when the mapping does not say).
#pragma once

#include <xcb/xcb.h>

#include <array>
#include <cstdint>
#include <vector>

namespace orr::platform::linux_backend {

struct Keymap {
    xcb_keycode_t min_keycode = 0;
    int per_keycode = 0;
    std::vector<xcb_keysym_t> keysyms;
    uint16_t num_lock = 0;
    uint16_t super = XCB_MOD_MASK_4;
    uint16_t alt = XCB_MOD_MASK_1;
    // The keys of each of the eight modifiers (Shift, Lock, Control, Mod1 .. Mod5).
    std::array<std::vector<xcb_keycode_t>, 8> modifier_keys;

    xcb_keycode_t keycode_for(uint32_t keysym) const;
    xcb_keysym_t first_keysym(xcb_keycode_t code) const;
};

Keymap read_keymap(xcb_connection_t* connection);

} // namespace orr::platform::linux_backend
