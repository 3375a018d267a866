/*
 * Copies the server's key table and modifier table into a Keymap and looks keys up in it.
 * read_keymap() stores the key table first, because first_keysym() then needs it to find the
 * modifier bits of Num Lock, Super and Alt. The table is flat, with per_keycode keysyms for each
 * keycode from min_keycode on, and a result of 0 means nothing was found.
 */
#include "platform/linux/x11_keymap.h"

#include <X11/keysym.h>

#include <cstdlib>

namespace orr::platform::linux_backend {

xcb_keycode_t Keymap::keycode_for(uint32_t keysym) const
{
    if (per_keycode <= 0)
        return 0;
    // The unshifted column of each key first, so "c" is the key of "c" and not one that gives it
    // only with a modifier.
    for (int column = 0; column < per_keycode; ++column) {
        // With min_keycode 8 and 4 columns, a match at index 121 turns up in the pass for column 1
        // and gives 8 + 121 / 4 = 38.
        for (size_t index = column; index < keysyms.size(); index += per_keycode) {
            if (keysyms[index] == keysym)
                return static_cast<xcb_keycode_t>(min_keycode + index / per_keycode);
        }
    }
    return 0;
}

xcb_keysym_t Keymap::first_keysym(xcb_keycode_t code) const
{
    // A code below min_keycode wraps to a huge index, so the range tests have to come before the
    // table is read.
    size_t index = size_t(code - min_keycode) * per_keycode;
    return per_keycode > 0 && code >= min_keycode && index < keysyms.size() ? keysyms[index] : 0;
}

Keymap read_keymap(xcb_connection_t* connection)
{
    Keymap map;
    const xcb_setup_t* setup = xcb_get_setup(connection);
    map.min_keycode = setup->min_keycode;
    uint8_t count = setup->max_keycode - setup->min_keycode + 1;
    auto* keyboard = xcb_get_keyboard_mapping_reply(
        connection, xcb_get_keyboard_mapping(connection, setup->min_keycode, count), nullptr);
    if (keyboard) {
        map.per_keycode = keyboard->keysyms_per_keycode;
        const xcb_keysym_t* syms = xcb_get_keyboard_mapping_keysyms(keyboard);
        map.keysyms.assign(syms, syms + xcb_get_keyboard_mapping_keysyms_length(keyboard));
        std::free(keyboard);
    }
    auto* modifiers = xcb_get_modifier_mapping_reply(connection, xcb_get_modifier_mapping(connection), nullptr);
    if (modifiers) {
        const xcb_keycode_t* codes = xcb_get_modifier_mapping_keycodes(modifiers);
        int per = modifiers->keycodes_per_modifier;
        // Collected apart so that the bits found replace the Mod4 and Mod1 defaults and are not
        // added to them.
        uint16_t super = 0;
        uint16_t alt = 0;
        for (int modifier = 0; modifier < 8; ++modifier) {
            for (int i = 0; i < per; ++i) {
                xcb_keycode_t code = codes[modifier * per + i];
                if (code == 0)
                    continue;
                map.modifier_keys[modifier].push_back(code);
                if (modifier < 3) // Shift, Lock, Control carry no Alt, Super or Num Lock
                    continue;
                xcb_keysym_t sym = map.first_keysym(code);
                // Num Lock on modifier 4 gives 1 << 4 = 0x10, the Mod2 mask.
                uint16_t bit = static_cast<uint16_t>(1u << modifier);
                if (sym == XK_Num_Lock)
                    map.num_lock |= bit;
                if (sym == XK_Super_L || sym == XK_Super_R)
                    super |= bit;
                if (sym == XK_Alt_L || sym == XK_Alt_R || sym == XK_Meta_L || sym == XK_Meta_R)
                    alt |= bit;
            }
        }
        if (super)
            map.super = super;
        if (alt)
            map.alt = alt;
        std::free(modifiers);
    }
    return map;
}

} // namespace orr::platform::linux_backend
