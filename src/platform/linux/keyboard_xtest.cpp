/*
 * Turns a macOS key code and a flags word into faked X key events. A letter table gives the
 * keysym, the keymap read afresh for each stroke gives the keycode that types it, and the flags
 * become modifier keys pressed around it. Key-down and key-up are separate calls sharing one list:
 * the user's modifiers that the down lifts and the up puts back, so the calls belong in pairs,
 * down first. One mutex covers the connection, that list and the front-window query. When no
 * connection with XTEST can be made, another implementation answers each stroke with the reason.
 */
#include "platform/linux/keyboard_xtest.h"

#include "platform/api/modifiers.h"
#include "platform/linux/x11_desktop.h"
#include "platform/linux/x11_keymap.h"

#include <X11/keysym.h>
#include <xcb/xtest.h>

#include <algorithm>
#include <cstdlib>
#include <mutex>
#include <vector>

namespace orr::platform::linux_backend {
namespace {

// Pairs a key code with the unshifted, lower-case keysym; a capital comes from Shift in the chord,
// not from this table.
struct MacLetter {
    uint16_t code;
    uint32_t keysym;
};

// The macOS virtual key codes of the ANSI letter keys.
constexpr MacLetter mac_letters[] = {
    { 0, XK_a },
    { 11, XK_b },
    { 8, XK_c },
    { 2, XK_d },
    { 14, XK_e },
    { 3, XK_f },
    { 5, XK_g },
    { 4, XK_h },
    { 34, XK_i },
    { 38, XK_j },
    { 40, XK_k },
    { 37, XK_l },
    { 46, XK_m },
    { 45, XK_n },
    { 31, XK_o },
    { 35, XK_p },
    { 12, XK_q },
    { 15, XK_r },
    { 1, XK_s },
    { 17, XK_t },
    { 32, XK_u },
    { 9, XK_v },
    { 13, XK_w },
    { 7, XK_x },
    { 16, XK_y },
    { 6, XK_z },
};

// Faking a release of a lock key would not undo its state, and pressing it again later would
// toggle it, so these keys are kept out of the lift-and-restore list.
bool is_lock_key(xcb_keysym_t sym)
{
    return sym == XK_Caps_Lock || sym == XK_Shift_Lock || sym == XK_Num_Lock || sym == XK_Scroll_Lock;
}

xcb_connection_t* connect_display()
{
    // xcb_connect returns an object even when it fails, so the error is asked for separately and
    // the failed connection still has to be disconnected to free it.
    xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(connection)) {
        xcb_disconnect(connection);
        return nullptr;
    }
    return connection;
}

bool has_xtest(xcb_connection_t* connection)
{
    // The reply is cached by the connection and belongs to it, so it must not be freed here.
    const xcb_query_extension_reply_t* extension = xcb_get_extension_data(connection, &xcb_test_id);
    return extension && extension->present;
}

// Takes over an open connection on which XTEST was already found, and closes it in the destructor.
class XTestKeyboard final : public KeyboardSynth {
public:
    explicit XTestKeyboard(xcb_connection_t* connection)
        : m_connection(connection)
    {
    }
    ~XTestKeyboard() override { xcb_disconnect(m_connection); }

    // The key and chord are worked out again from the arguments on each call, so a key-up needs
    // the same code and flags as its key-down. Code 8 with command and shift goes down as
    // Control_L, Shift_L, c and comes up as c, Shift_L, Control_L.
    Result<void> post_key(uint16_t mac_key_code, KeyDirection direction, uint64_t mac_flags) override
    {
        auto keysym = keysym_for_mac_key(mac_key_code);
        if (!keysym)
            return Error("no key for macOS key code " + std::to_string(mac_key_code));
        std::lock_guard lock(m_mutex);
        if (xcb_connection_has_error(m_connection))
            return Error("the X connection for synthetic keys is broken");
        // Read per stroke because the user can switch layouts between strokes, which moves
        // characters to other keycodes.
        Keymap map = read_keymap(m_connection);
        xcb_keycode_t key = map.keycode_for(*keysym);
        if (key == 0)
            return Error("no key gives that character in the current keyboard layout");
        // Resolved before the first fake event, so a chord that cannot be typed fails with no key
        // left half pressed.
        auto modifiers = chord_keys(map, mac_flags);
        if (!modifiers)
            return Error("no key for a modifier of the chord in the current keyboard layout");
        const std::vector<xcb_keycode_t>& chord = *modifiers;

        if (direction == KeyDirection::Down) {
            // Must be read before the chord is pressed, or the chord's own modifiers would be
            // taken for the user's and pressed again at key-up.
            m_released = held_modifier_keys(map);
            for (xcb_keycode_t code : m_released)
                fake(XCB_KEY_RELEASE, code);
            for (xcb_keycode_t code : chord)
                fake(XCB_KEY_PRESS, code);
            fake(XCB_KEY_PRESS, key);
        } else {
            // The key comes up before its modifiers, in reverse of the press order, so it is not
            // seen as released outside the chord.
            fake(XCB_KEY_RELEASE, key);
            for (auto it = chord.rbegin(); it != chord.rend(); ++it)
                fake(XCB_KEY_RELEASE, *it);
            for (xcb_keycode_t code : m_released)
                fake(XCB_KEY_PRESS, code);
            m_released.clear();
        }
        // A round trip, so the server has handled every stroke before the caller goes on.
        std::free(xcb_get_input_focus_reply(m_connection, xcb_get_input_focus(m_connection), nullptr));
        return {};
    }

    std::optional<WindowClass> front_window_class() override
    {
        std::lock_guard lock(m_mutex);
        auto window = m_desktop.active_window();
        if (!window)
            return std::nullopt;
        return WindowClass { window->instance, window->klass };
    }

private:
    void fake(uint8_t type, xcb_keycode_t code)
    {
        // For key events the detail is the keycode, a time of zero means without delay, and the
        // root and coordinates matter only for pointer motion.
        xcb_test_fake_input(m_connection, type, code, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
    }

    // Command and Control both stand for Control here, which the chord presses once. None when a
    // modifier has no key in the current layout.
    static std::optional<std::vector<xcb_keycode_t>> chord_keys(const Keymap& map, uint64_t flags)
    {
        std::vector<uint32_t> wanted;
        // One test for both flags keeps Control_L from being listed, and so pressed, twice when
        // both are set.
        if (flags & (mac_flags::command | mac_flags::control))
            wanted.push_back(XK_Control_L);
        if (flags & mac_flags::shift)
            wanted.push_back(XK_Shift_L);
        if (flags & mac_flags::option)
            wanted.push_back(XK_Alt_L);
        std::vector<xcb_keycode_t> keys;
        for (uint32_t keysym : wanted) {
            xcb_keycode_t code = map.keycode_for(keysym);
            if (code == 0)
                return std::nullopt;
            keys.push_back(code);
        }
        return keys;
    }

    // The modifier keys that are down now, lock keys left out (they toggle, they are not held).
    std::vector<xcb_keycode_t> held_modifier_keys(const Keymap& map)
    {
        std::vector<xcb_keycode_t> held;
        // A missing reply counts as no modifier held: the stroke goes ahead and nothing is lifted.
        auto* keys = xcb_query_keymap_reply(m_connection, xcb_query_keymap(m_connection), nullptr);
        if (!keys)
            return held;
        for (const auto& modifier : map.modifier_keys) {
            for (xcb_keycode_t code : modifier) {
                // The server's key state is a bit vector indexed by keycode, eight to a byte:
                // keycode 50 is bit 2 of byte 6.
                bool down = keys->keys[code / 8] & (1u << (code % 8));
                // A keycode can be listed under more than one modifier; the search keeps it from
                // being released and pressed again twice.
                if (down && !is_lock_key(map.first_keysym(code))
                    && std::find(held.begin(), held.end(), code) == held.end())
                    held.push_back(code);
            }
        }
        std::free(keys);
        return held;
    }

    std::mutex m_mutex;
    xcb_connection_t* m_connection;
    // Asked for the window the strokes go to; a connection of its own, used under the mutex.
    X11Desktop m_desktop;
    // The user's modifier keys released by the last key-down, pressed again by the key-up.
    std::vector<xcb_keycode_t> m_released;
};

} // namespace

std::optional<uint32_t> keysym_for_mac_key(uint16_t mac_key_code)
{
    // Code 0 is the letter A, so zero cannot mean "not found"; the empty optional does.
    for (const auto& letter : mac_letters) {
        if (letter.code == mac_key_code)
            return letter.keysym;
    }
    return std::nullopt;
}

namespace {

// Where no stroke can be made: every post fails with the reason.
class UnavailableKeyboard final : public KeyboardSynth {
public:
    explicit UnavailableKeyboard(std::string reason)
        : m_reason(std::move(reason))
    {
    }
    Result<void> post_key(uint16_t, KeyDirection, uint64_t) override { return Error(m_reason); }
    std::optional<WindowClass> front_window_class() override { return std::nullopt; }

private:
    std::string m_reason;
};

} // namespace

std::unique_ptr<KeyboardSynth> make_xtest_keyboard_or_unavailable()
{
    // Connection and extension failures both end up as the stored message, so the caller gets a
    // usable object either way.
    auto keyboard = make_xtest_keyboard();
    if (keyboard.is_error())
        return std::make_unique<UnavailableKeyboard>(keyboard.error().message());
    return keyboard.release_value();
}

Result<std::unique_ptr<KeyboardSynth>> make_xtest_keyboard()
{
    xcb_connection_t* connection = connect_display();
    if (!connection)
        return Error("cannot connect to the X display for synthetic keys");
    // Until the keyboard object exists nothing else owns the connection, so this exit has to close
    // it.
    if (!has_xtest(connection)) {
        xcb_disconnect(connection);
        return Error("the X display has no XTEST extension");
    }
    return std::unique_ptr<KeyboardSynth>(std::make_unique<XTestKeyboard>(connection));
}

} // namespace orr::platform::linux_backend
