/*
 * Turns global key combinations into passive key grabs on the root window and passes presses and
 * releases to handlers through the caller's poster. One thread reads the connection's events,
 * while register and unregister calls arrive on other threads and use the same connection; a mutex
 * guards the list of grabs. An eventfd wakes the thread after such a call and at shutdown. On a
 * press the thread gives the keyboard back at once and then polls the key state until the key is
 * up, since the release event may go elsewhere.
 */
#include "platform/linux/shortcuts_x11.h"

#include "platform/linux/x11_keymap.h"

#include <X11/XF86keysym.h>
#include <X11/keysym.h>
#include <xcb/xcb.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <mutex>
#include <poll.h>
#include <sys/eventfd.h>
#include <thread>
#include <unistd.h>
#include <utility>
#include <vector>

namespace orr::platform::linux_backend {
namespace {

// Pairs a physical key's code name with a keysym. The lookup goes from code to keysym here and
// from keysym to keycode in the running keymap.
struct KeyName {
    std::string_view code;
    uint32_t keysym;
};

// The keysym each key carries on a US layout; the key is then found in whatever layout runs.
constexpr KeyName key_names[] = {
    { "Backquote", XK_grave },
    { "Backslash", XK_backslash },
    { "BracketLeft", XK_bracketleft },
    { "BracketRight", XK_bracketright },
    { "Comma", XK_comma },
    { "Digit0", XK_0 },
    { "Digit1", XK_1 },
    { "Digit2", XK_2 },
    { "Digit3", XK_3 },
    { "Digit4", XK_4 },
    { "Digit5", XK_5 },
    { "Digit6", XK_6 },
    { "Digit7", XK_7 },
    { "Digit8", XK_8 },
    { "Digit9", XK_9 },
    { "Equal", XK_equal },
    { "IntlBackslash", XK_less },
    { "IntlRo", XK_kana_RO },
    { "IntlYen", XK_yen },
    { "KeyA", XK_a },
    { "KeyB", XK_b },
    { "KeyC", XK_c },
    { "KeyD", XK_d },
    { "KeyE", XK_e },
    { "KeyF", XK_f },
    { "KeyG", XK_g },
    { "KeyH", XK_h },
    { "KeyI", XK_i },
    { "KeyJ", XK_j },
    { "KeyK", XK_k },
    { "KeyL", XK_l },
    { "KeyM", XK_m },
    { "KeyN", XK_n },
    { "KeyO", XK_o },
    { "KeyP", XK_p },
    { "KeyQ", XK_q },
    { "KeyR", XK_r },
    { "KeyS", XK_s },
    { "KeyT", XK_t },
    { "KeyU", XK_u },
    { "KeyV", XK_v },
    { "KeyW", XK_w },
    { "KeyX", XK_x },
    { "KeyY", XK_y },
    { "KeyZ", XK_z },
    { "Minus", XK_minus },
    { "Period", XK_period },
    { "Quote", XK_apostrophe },
    { "Semicolon", XK_semicolon },
    { "Slash", XK_slash },
    { "AltLeft", XK_Alt_L },
    { "AltRight", XK_Alt_R },
    { "Backspace", XK_BackSpace },
    { "CapsLock", XK_Caps_Lock },
    { "ContextMenu", XK_Menu },
    { "ControlLeft", XK_Control_L },
    { "ControlRight", XK_Control_R },
    { "Enter", XK_Return },
    { "MetaLeft", XK_Super_L },
    { "MetaRight", XK_Super_R },
    { "ShiftLeft", XK_Shift_L },
    { "ShiftRight", XK_Shift_R },
    { "Space", XK_space },
    { "Tab", XK_Tab },
    { "Delete", XK_Delete },
    { "End", XK_End },
    { "Help", XK_Help },
    { "Home", XK_Home },
    { "Insert", XK_Insert },
    { "PageDown", XK_Next },
    { "PageUp", XK_Prior },
    { "ArrowDown", XK_Down },
    { "ArrowLeft", XK_Left },
    { "ArrowRight", XK_Right },
    { "ArrowUp", XK_Up },
    { "NumLock", XK_Num_Lock },
    { "Numpad0", XK_KP_0 },
    { "Numpad1", XK_KP_1 },
    { "Numpad2", XK_KP_2 },
    { "Numpad3", XK_KP_3 },
    { "Numpad4", XK_KP_4 },
    { "Numpad5", XK_KP_5 },
    { "Numpad6", XK_KP_6 },
    { "Numpad7", XK_KP_7 },
    { "Numpad8", XK_KP_8 },
    { "Numpad9", XK_KP_9 },
    { "NumpadAdd", XK_KP_Add },
    { "NumpadDecimal", XK_KP_Decimal },
    { "NumpadDivide", XK_KP_Divide },
    { "NumpadEnter", XK_KP_Enter },
    { "NumpadEqual", XK_KP_Equal },
    { "NumpadMultiply", XK_KP_Multiply },
    { "NumpadSubtract", XK_KP_Subtract },
    { "Escape", XK_Escape },
    { "F1", XK_F1 },
    { "F2", XK_F2 },
    { "F3", XK_F3 },
    { "F4", XK_F4 },
    { "F5", XK_F5 },
    { "F6", XK_F6 },
    { "F7", XK_F7 },
    { "F8", XK_F8 },
    { "F9", XK_F9 },
    { "F10", XK_F10 },
    { "F11", XK_F11 },
    { "F12", XK_F12 },
    { "F13", XK_F13 },
    { "F14", XK_F14 },
    { "F15", XK_F15 },
    { "F16", XK_F16 },
    { "F17", XK_F17 },
    { "F18", XK_F18 },
    { "F19", XK_F19 },
    { "F20", XK_F20 },
    { "F21", XK_F21 },
    { "F22", XK_F22 },
    { "F23", XK_F23 },
    { "F24", XK_F24 },
    { "PrintScreen", XK_Print },
    { "ScrollLock", XK_Scroll_Lock },
    { "Pause", XK_Pause },
    { "AudioVolumeDown", XF86XK_AudioLowerVolume },
    { "AudioVolumeMute", XF86XK_AudioMute },
    { "AudioVolumeUp", XF86XK_AudioRaiseVolume },
    { "MediaPlayPause", XF86XK_AudioPlay },
    { "MediaStop", XF86XK_AudioStop },
    { "MediaTrackNext", XF86XK_AudioNext },
    { "MediaTrackPrevious", XF86XK_AudioPrev },
    { "MediaSelect", XF86XK_AudioMedia },
    { "LaunchMail", XF86XK_Mail },
    { "LaunchApp1", XF86XK_MyComputer },
    { "LaunchApp2", XF86XK_Calculator },
    { "BrowserBack", XF86XK_Back },
    { "BrowserForward", XF86XK_Forward },
    { "BrowserHome", XF86XK_HomePage },
    { "BrowserRefresh", XF86XK_Refresh },
    { "BrowserSearch", XF86XK_Search },
    { "BrowserStop", XF86XK_Stop },
    { "BrowserFavorites", XF86XK_Favorites },
    { "Eject", XF86XK_Eject },
    { "Power", XF86XK_PowerOff },
    { "Sleep", XF86XK_Sleep },
    { "WakeUp", XF86XK_WakeUp },
    { "Convert", XK_Henkan },
    { "NonConvert", XK_Muhenkan },
    { "KanaMode", XK_Hiragana_Katakana },
    { "Lang1", XK_Hangul },
    { "Lang2", XK_Hangul_Hanja },
    { "Lang3", XK_Katakana },
    { "Lang4", XK_Hiragana },
    { "Lang5", XK_Zenkaku_Hankaku },
};

// Upper bound on how long a release waits for the press that would make it an auto-repeat; a
// genuine release can be reported late by this much.
constexpr int repeat_pair_wait_ms = 40;
// How often a pressed combination's key is looked at until it is up.
constexpr int release_poll_ms = 20;

// Leaves out the pointer-button bits that a key event's state also carries. Control held with
// button 1 arrives as 0x104 and becomes 0x004, so a held mouse button does not spoil the match.
constexpr uint16_t relevant_modifiers = XCB_MOD_MASK_SHIFT | XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_1 | XCB_MOD_MASK_2
    | XCB_MOD_MASK_3 | XCB_MOD_MASK_4 | XCB_MOD_MASK_5;

// Shift and Control have fixed bits in X, but which of Mod1 to Mod5 carries Alt or Super depends
// on the keyboard set-up, so those two come from the keymap.
uint16_t x_modifiers(const KeyCombination& combination, const Keymap& map)
{
    uint16_t mask = 0;
    if (combination.modifiers & shortcut_modifier::super)
        mask |= map.super;
    if (combination.modifiers & shortcut_modifier::control)
        mask |= XCB_MOD_MASK_CONTROL;
    if (combination.modifiers & shortcut_modifier::shift)
        mask |= XCB_MOD_MASK_SHIFT;
    if (combination.modifiers & shortcut_modifier::alt)
        mask |= map.alt;
    return mask;
}

// Takes ownership of the connection and the wake descriptor it is given, and releases both in the
// destructor.
class X11ShortcutService final : public ShortcutService {
public:
    X11ShortcutService(
        xcb_connection_t* connection, xcb_window_t root, int wake, MainPoster post_main, BeforeWait before_wait)
        : m_connection(connection)
        , m_root(root)
        , m_wake(wake)
        , m_post_main(std::move(post_main))
        , m_before_wait(std::move(before_wait))
    {
        // Started in the constructor's body, when all the members that the thread reads have been
        // initialised.
        m_thread = std::thread([this] { read_events(); });
    }

    ~X11ShortcutService() override
    {
        // The flag is set before the wake-up. The other way round, the thread could use up the
        // wake-up, see no flag and go back to sleep, and the join would never return. The
        // descriptor and the connection are released after the join because the thread uses both.
        m_stopping = true;
        wake_event_thread();
        m_thread.join();
        ::close(m_wake);
        xcb_disconnect(m_connection);
    }

    Result<void> register_shortcut(const KeyCombination& combination, ShortcutHandler handler) override
    {
        std::string name = describe_combination(combination);
        auto keysym = keysym_for_key_code(combination.code);
        if (!keysym)
            return Error("unknown key `" + combination.code + "`");
        // Waiting for a reply can make XCB read key events from the socket into its own queue. The
        // event thread sleeps on the socket, which then looks quiet, so it has to be woken to look
        // in the queue. This holds on the error paths below as well.
        WakeOnReturn wake_after { *this };
        Keymap map = read_keymap(m_connection);
        xcb_keycode_t keycode = map.keycode_for(*keysym);
        if (keycode == 0)
            return Error("no key gives " + combination.code + " in the current keyboard layout");
        uint16_t modifiers = x_modifiers(combination, map);

        // Held until the grab is in the list. A press that arrives just after the server accepts
        // the grab then waits in on_press and finds its entry.
        std::lock_guard lock(m_mutex);
        // Checked here because the server would not object: a client may grab the same combination
        // twice, and only a grab by another client is refused.
        for (const auto& grab : m_grabs) {
            if (grab.combination == combination)
                return Error(name + " is registered already");
        }
        // A passive grab matches the modifier state exactly, so with Caps Lock or Num Lock on a
        // single grab would miss. For Control (0x04), with Lock at 0x02 and Num Lock at 0x10, the
        // four grabs are 0x04, 0x06, 0x14 and 0x16.
        std::vector<uint16_t> variants = { 0, XCB_MOD_MASK_LOCK };
        if (map.num_lock) {
            variants.push_back(map.num_lock);
            variants.push_back(map.num_lock | XCB_MOD_MASK_LOCK);
        }
        std::vector<uint16_t> made;
        for (uint16_t variant : variants) {
            xcb_void_cookie_t cookie = xcb_grab_key_checked(
                m_connection, 1, m_root, modifiers | variant, keycode, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC);
            // Waits for the server's verdict on this one grab, so that a refusal can be tied to
            // its variant.
            xcb_generic_error_t* error = xcb_request_check(m_connection, cookie);
            if (error) {
                uint8_t code = error->error_code;
                std::free(error);
                // Registration is all or nothing: variants already grabbed are given back, or the
                // shortcut would work only in some lock states without being listed. The flush
                // sends these requests now, as they have no reply to wait for.
                for (uint16_t undo : made)
                    xcb_ungrab_key(m_connection, keycode, m_root, modifiers | undo);
                xcb_flush(m_connection);
                // The access error means another client holds this key with these modifiers, and
                // it gets a tag of its own so that callers can tell it from other refusals.
                if (code == XCB_ACCESS)
                    return Error(
                        name + " is already in use by another application", std::string(shortcut_held_elsewhere));
                return Error("the X server refused the shortcut " + name + " (error " + std::to_string(code) + ")");
            }
            made.push_back(variant);
        }
        m_grabs.push_back({ combination, keycode, modifiers, std::move(made),
            std::make_shared<ShortcutHandler>(std::move(handler)), false });
        return {};
    }

    Result<void> unregister_shortcut(const KeyCombination& combination) override
    {
        // Flushing may read what the server sent meanwhile, as waiting for a reply does.
        WakeOnReturn wake_after { *this };
        std::lock_guard lock(m_mutex);
        for (auto it = m_grabs.begin(); it != m_grabs.end(); ++it) {
            if (it->combination != combination)
                continue;
            // Uses the keycode, modifiers and variants stored at registration and not freshly
            // computed ones, since the keymap may have changed and the server knows the grabs by
            // the old values.
            for (uint16_t variant : it->variants)
                xcb_ungrab_key(m_connection, it->keycode, m_root, it->modifiers | variant);
            xcb_flush(m_connection);
            m_grabs.erase(it);
            return {};
        }
        return Error(describe_combination(combination) + " is not registered");
    }

private:
    // Declared before the lock in a call, so the event thread is woken once the call is done with
    // the connection and the grabs.
    struct WakeOnReturn {
        X11ShortcutService& service;
        ~WakeOnReturn() { service.wake_event_thread(); }
    };

    void wake_event_thread()
    {
        // An eventfd adds up what is written to it, so several wake-ups before the thread runs
        // merge into one, and a single read clears them all.
        uint64_t one = 1;
        (void)::write(m_wake, &one, sizeof one);
    }

    // One registered combination. The modifiers hold no lock bits; variants lists the lock bits
    // that were added to them, one for each grab on the server. pressed is true between a
    // delivered press and its release, which keeps the two paired.
    struct Grab {
        KeyCombination combination;
        xcb_keycode_t keycode;
        uint16_t modifiers;
        std::vector<uint16_t> variants;
        std::shared_ptr<ShortcutHandler> handler;
        bool pressed;
    };

    void deliver(const std::shared_ptr<ShortcutHandler>& handler, ShortcutState state, xcb_timestamp_t time)
    {
        // Runs with m_mutex held, so the handler is posted and not called here; a handler that
        // registered a shortcut would wait for that same mutex. The closure shares ownership of
        // the handler and does not refer to the service, so it stays valid after the shortcut is
        // unregistered or the service is gone.
        m_post_main([handler, state, time] { (*handler)(state, time); });
    }

    void on_press(const xcb_key_press_event_t& event)
    {
        uint16_t state = event.state & relevant_modifiers;
        std::lock_guard lock(m_mutex);
        for (auto& grab : m_grabs) {
            if (grab.keycode != event.detail)
                continue;
            // The lock keys were grabbed as variants; they never decide which combination this is.
            uint16_t without_locks = state & ~uint16_t(XCB_MOD_MASK_LOCK) & ~m_num_lock_bits;
            if (without_locks != grab.modifiers)
                continue;
            // Further presses while the key is held are not delivered again, but they still go
            // through the ungrab below.
            if (!grab.pressed) {
                grab.pressed = true;
                deliver(grab.handler, ShortcutState::Pressed, event.time);
            }
            // The passive grab turned into a grab of the whole keyboard until the key comes up.
            // Let it go at once: keys the agent synthesises meanwhile (the copy of the selection)
            // must reach the focused application, not us. The release then goes there too, so
            // the event thread watches the key until it is up.
            xcb_ungrab_keyboard(m_connection, event.time);
            xcb_flush(m_connection);
            m_watching_release = true;
            return;
        }
    }

    void on_release(const xcb_key_release_event_t& event)
    {
        std::lock_guard lock(m_mutex);
        for (auto& grab : m_grabs) {
            // Modifiers are not compared, because the user may let go of Control before the key
            // and the release then no longer shows it. Only entries that are pressed react.
            if (grab.keycode == event.detail && grab.pressed) {
                grab.pressed = false;
                deliver(grab.handler, ShortcutState::Released, event.time);
            }
        }
    }

    // Delivers the release of each pressed combination whose key is up again.
    void check_releases()
    {
        // Asked before locking, so that callers are not held up for the round trip. If the query
        // fails, the watch stays on and the next turn of the loop sees whether the connection
        // broke.
        auto* keys = xcb_query_keymap_reply(m_connection, xcb_query_keymap(m_connection), nullptr);
        if (!keys)
            return;
        std::lock_guard lock(m_mutex);
        bool still_down = false;
        for (auto& grab : m_grabs) {
            if (!grab.pressed)
                continue;
            // The server answers with one bit for each of 256 keycodes. Keycode 38 is byte 4, bit
            // 6.
            if (keys->keys[grab.keycode / 8] & (1u << (grab.keycode % 8))) {
                still_down = true;
                continue;
            }
            grab.pressed = false;
            // No event lies behind this release, so the handler gets the X constant for the
            // current time and not a real timestamp; it cannot be compared with the time of the
            // press.
            deliver(grab.handler, ShortcutState::Released, XCB_CURRENT_TIME);
        }
        // Polling stops once no combination is held, and the thread goes back to waiting without a
        // timeout.
        m_watching_release = still_down;
        std::free(keys);
    }

    void read_events()
    {
        m_num_lock_bits = read_keymap(m_connection).num_lock;
        pollfd fds[2] = { { xcb_get_file_descriptor(m_connection), POLLIN, 0 }, { m_wake, POLLIN, 0 } };
        // An event that was read while looking for an auto-repeat partner and turned out to be
        // something else. It is handled on the next turn, ahead of the queue, which keeps events
        // in order.
        xcb_generic_event_t* held_back = nullptr;
        while (!xcb_connection_has_error(m_connection)) {
            xcb_generic_event_t* event = std::exchange(held_back, nullptr);
            if (!event)
                event = xcb_poll_for_event(m_connection);
            // The thread sleeps only when XCB's queue is empty, because events already in the
            // queue no longer make the socket readable.
            if (!event) {
                if (m_before_wait)
                    m_before_wait();
                // Waits without limit normally, and at most 20 ms at a time while a pressed key is
                // being watched. An interrupted wait counts as an ordinary wake-up.
                if (::poll(fds, 2, m_watching_release ? release_poll_ms : -1) < 0 && errno != EINTR)
                    break;
                if (m_watching_release)
                    check_releases();
                if (fds[1].revents) {
                    // The read resets the counter; left unread, it would make each later poll
                    // return at once. Register and unregister calls wake the thread too, so the
                    // stop flag decides whether to leave.
                    uint64_t count = 0;
                    (void)::read(m_wake, &count, sizeof count);
                    if (m_stopping)
                        break;
                }
                // Back to the queue before the next sleep, since the key state query above may
                // have read events into it.
                continue;
            }
            // The top bit only marks events sent by another client and is masked off to compare
            // types. Types not handled below are just freed.
            uint8_t type = event->response_type & 0x7f;
            if (type == XCB_KEY_PRESS) {
                on_press(*reinterpret_cast<xcb_key_press_event_t*>(event));
            } else if (type == XCB_KEY_RELEASE) {
                auto* release = reinterpret_cast<xcb_key_release_event_t*>(event);
                // Auto-repeat sends a release and a press with the same time, back to back; the
                // press may arrive a moment later, so a release waits briefly for its partner.
                xcb_generic_event_t* next = xcb_poll_for_event(m_connection);
                if (!next) {
                    pollfd connection_fd = { xcb_get_file_descriptor(m_connection), POLLIN, 0 };
                    (void)::poll(&connection_fd, 1, repeat_pair_wait_ms);
                    // Looked at even when the socket stayed quiet: a register call on another
                    // thread may have read the partner into the queue meanwhile.
                    next = xcb_poll_for_event(m_connection);
                }
                if (next && (next->response_type & 0x7f) == XCB_KEY_PRESS) {
                    auto* press = reinterpret_cast<xcb_key_press_event_t*>(next);
                    // Both events are dropped, so a held key gives neither a release nor a second
                    // press. A release and a press of key 38 both at time 5000 are a repeat; with
                    // the press at 5090 the release is delivered and the press is held back.
                    if (press->detail == release->detail && press->time == release->time) {
                        std::free(next);
                        std::free(event);
                        continue;
                    }
                }
                held_back = next;
                on_release(*release);
            } else if (type == XCB_MAPPING_NOTIFY) {
                std::lock_guard lock(m_mutex);
                // Num Lock may now sit on another modifier bit, and on_press has to strip the
                // current one.
                m_num_lock_bits = read_keymap(m_connection).num_lock;
            }
            std::free(event);
        }
        // The loop can end on a connection error while an event is still waiting here.
        std::free(held_back);
    }

    xcb_connection_t* m_connection;
    // Grabs are made on the root so that they work whichever window has the focus.
    xcb_window_t m_root;
    int m_wake;
    MainPoster m_post_main;
    // May be empty. It runs on the event thread each time the thread is about to sleep.
    BeforeWait m_before_wait;
    std::atomic<bool> m_stopping { false };
    // Guards m_grabs, which the event thread and the callers' threads both change.
    std::mutex m_mutex;
    std::vector<Grab> m_grabs;
    uint16_t m_num_lock_bits = 0;
    bool m_watching_release = false; // event thread only
    std::thread m_thread;
};

} // namespace

// The match is exact, including case: "KeyA" gives XK_a, while "keya" gives nothing.
std::optional<uint32_t> keysym_for_key_code(std::string_view code)
{
    for (const auto& key : key_names) {
        if (key.code == code)
            return key.keysym;
    }
    return std::nullopt;
}

Result<std::unique_ptr<ShortcutService>> make_shortcut_service(MainPoster post_main, BeforeWait before_wait)
{
    int screen_number = 0;
    xcb_connection_t* connection = xcb_connect(nullptr, &screen_number);
    if (xcb_connection_has_error(connection)) {
        // A failed connection is still an object that has to be released. Each error path below
        // does the same, because the service takes over ownership only on the last line.
        xcb_disconnect(connection);
        return Error("cannot connect to the X display for global shortcuts");
    }
    xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(connection));
    // The display name can select a screen: with :0.1 the number is 1 and the iterator moves on
    // once.
    for (int i = 0; i < screen_number && screens.rem; ++i)
        xcb_screen_next(&screens);
    if (!screens.rem) {
        xcb_disconnect(connection);
        return Error("the X display has no screen for global shortcuts");
    }
    int wake = ::eventfd(0, EFD_CLOEXEC);
    if (wake < 0) {
        xcb_disconnect(connection);
        return Error("cannot create the shortcut thread's wake-up descriptor");
    }
    return std::unique_ptr<ShortcutService>(std::make_unique<X11ShortcutService>(
        connection, screens.data->root, wake, std::move(post_main), std::move(before_wait)));
}

} // namespace orr::platform::linux_backend
