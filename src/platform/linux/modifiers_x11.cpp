/*
 * Turns the X server's pointer state into the macOS-style flags word. A query takes the calling
 * thread's connection, finds which ModN bits carry Alt and Super, and maps the state bits through
 * those masks. Connection and masks are both kept per thread, so no lock guards them.
 */
#include "platform/linux/modifiers_x11.h"

#include "platform/linux/modifiers_x11_display.h"

#include <X11/XKBlib.h>
#include <X11/keysym.h>

#include <optional>

namespace orr::platform::linux_backend {
namespace {

struct ThreadDisplay {
    Display* display = nullptr;
    ~ThreadDisplay()
    {
        if (display)
            XCloseDisplay(display);
    }
};

class X11ModifierSource final : public ModifierSource {
public:
    uint64_t current_flags() override
    {
        Display* display = thread_display();
        if (!display)
            return 0;
        thread_local std::optional<ModifierMasks> masks;
        thread_local Display* masks_for = nullptr;
        // The masks are tied to the connection they were read from; a different display forces a
        // new read, and otherwise the round trip for the mapping is saved.
        if (!masks || masks_for != display) {
            masks = read_modifier_masks(display);
            masks_for = display;
        }
        Window root_return, child_return;
        int root_x, root_y, win_x, win_y;
        unsigned state = 0;
        if (!XQueryPointer(display, DefaultRootWindow(display), &root_return, &child_return, &root_x, &root_y, &win_x,
                &win_y, &state))
            return 0;
        return mac_flags_from_x_state(state, masks->alt, masks->super);
    }
};

} // namespace

ModifierMasks read_modifier_masks(Display* display)
{
    ModifierMasks masks;
    XModifierKeymap* map = XGetModifierMapping(display);
    if (!map)
        return masks;
    unsigned alt = 0;
    unsigned super = 0;
    for (int modifier = Mod1MapIndex; modifier <= Mod5MapIndex; ++modifier) {
        for (int i = 0; i < map->max_keypermod; ++i) {
            // The map is a flat table with max_keypermod slots per modifier: with 4 slots, the row
            // of Mod4 (index 6) starts at 24. Code 0 marks an unused slot.
            KeyCode code = map->modifiermap[modifier * map->max_keypermod + i];
            if (code == 0)
                continue;
            KeySym sym = XkbKeycodeToKeysym(display, code, 0, 0);
            // The row index is also the bit number: Mod1 has index 3, and 1u << 3 is 8, which is
            // Mod1Mask.
            if (sym == XK_Alt_L || sym == XK_Alt_R || sym == XK_Meta_L || sym == XK_Meta_R)
                alt |= 1u << modifier;
            if (sym == XK_Super_L || sym == XK_Super_R)
                super |= 1u << modifier;
        }
    }
    XFreeModifiermap(map);
    // A mask of zero would match no state at all, so the default stays when no such key was found.
    if (alt)
        masks.alt = alt;
    if (super)
        masks.super = super;
    return masks;
}

Display* thread_display()
{
    thread_local ThreadDisplay slot;
    if (!slot.display)
        slot.display = XOpenDisplay(nullptr);
    return slot.display;
}

uint64_t mac_flags_from_x_state(unsigned state, unsigned alt_mask, unsigned super_mask)
{
    uint64_t flags = 0;
    if (state & ShiftMask)
        flags |= mac_flags::shift;
    if (state & ControlMask)
        flags |= mac_flags::control;
    if (state & LockMask)
        flags |= mac_flags::caps_lock;
    // With Shift and Mod2 held the state is 0x11; if neither mask includes Mod2, only 0x20000
    // comes out.
    if (state & alt_mask)
        flags |= mac_flags::option;
    if (state & super_mask)
        flags |= mac_flags::command;
    return flags;
}

std::unique_ptr<ModifierSource> make_modifier_source()
{
    return std::make_unique<X11ModifierSource>();
}

} // namespace orr::platform::linux_backend
