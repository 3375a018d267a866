// The global-shortcut service: system-wide key combinations with a handler.
//
// A combination is a set of modifiers (Super, Control, Shift, Alt; Super stands for Command and
// Alt for Option) and one key named by its W3C UI Events `code` value ("KeyK", "Space"). Only
// the names in `shortcut_key_codes` are keys of the service; anything else is not parsed.
//
// Register, unregister and the handler all run on the main thread. The handler is called once
// when the combination goes down and once when it comes up; a key held down (auto-repeat) gives
// no further presses. A combination another program holds fails to register with a text that
// says so and the code shortcut_held_elsewhere; nothing of it stays registered.
#pragma once

#include "core/result.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace orr::platform {

// The error code of a registration that failed because another program holds the combination.
inline constexpr std::string_view shortcut_held_elsewhere = "shortcut-held-elsewhere";

namespace shortcut_modifier {
inline constexpr uint32_t super = 1;
inline constexpr uint32_t control = 2;
inline constexpr uint32_t shift = 4;
inline constexpr uint32_t alt = 8;
} // namespace shortcut_modifier

struct KeyCombination {
    uint32_t modifiers = 0; // shortcut_modifier bits
    std::string code; // a name from shortcut_key_codes

    bool operator==(const KeyCombination&) const = default;
};

enum class ShortcutState {
    Pressed,
    Released,
};

// `event_time` is the X server time of the key event behind the call (0 when there is none, as
// for a release noticed without its event); a window opened for the user's press needs it to
// be given the focus.
using ShortcutHandler = std::function<void(ShortcutState, uint32_t event_time)>;

// The key names the service knows, the W3C UI Events code values of a PC keyboard.
inline constexpr std::array<std::string_view, 151> shortcut_key_codes = {
    "Backquote",
    "Backslash",
    "BracketLeft",
    "BracketRight",
    "Comma",
    "Digit0",
    "Digit1",
    "Digit2",
    "Digit3",
    "Digit4",
    "Digit5",
    "Digit6",
    "Digit7",
    "Digit8",
    "Digit9",
    "Equal",
    "IntlBackslash",
    "IntlRo",
    "IntlYen",
    "KeyA",
    "KeyB",
    "KeyC",
    "KeyD",
    "KeyE",
    "KeyF",
    "KeyG",
    "KeyH",
    "KeyI",
    "KeyJ",
    "KeyK",
    "KeyL",
    "KeyM",
    "KeyN",
    "KeyO",
    "KeyP",
    "KeyQ",
    "KeyR",
    "KeyS",
    "KeyT",
    "KeyU",
    "KeyV",
    "KeyW",
    "KeyX",
    "KeyY",
    "KeyZ",
    "Minus",
    "Period",
    "Quote",
    "Semicolon",
    "Slash",
    "AltLeft",
    "AltRight",
    "Backspace",
    "CapsLock",
    "ContextMenu",
    "ControlLeft",
    "ControlRight",
    "Enter",
    "MetaLeft",
    "MetaRight",
    "ShiftLeft",
    "ShiftRight",
    "Space",
    "Tab",
    "Delete",
    "End",
    "Help",
    "Home",
    "Insert",
    "PageDown",
    "PageUp",
    "ArrowDown",
    "ArrowLeft",
    "ArrowRight",
    "ArrowUp",
    "NumLock",
    "Numpad0",
    "Numpad1",
    "Numpad2",
    "Numpad3",
    "Numpad4",
    "Numpad5",
    "Numpad6",
    "Numpad7",
    "Numpad8",
    "Numpad9",
    "NumpadAdd",
    "NumpadDecimal",
    "NumpadDivide",
    "NumpadEnter",
    "NumpadEqual",
    "NumpadMultiply",
    "NumpadSubtract",
    "Escape",
    "F1",
    "F2",
    "F3",
    "F4",
    "F5",
    "F6",
    "F7",
    "F8",
    "F9",
    "F10",
    "F11",
    "F12",
    "F13",
    "F14",
    "F15",
    "F16",
    "F17",
    "F18",
    "F19",
    "F20",
    "F21",
    "F22",
    "F23",
    "F24",
    "PrintScreen",
    "ScrollLock",
    "Pause",
    "AudioVolumeDown",
    "AudioVolumeMute",
    "AudioVolumeUp",
    "MediaPlayPause",
    "MediaStop",
    "MediaTrackNext",
    "MediaTrackPrevious",
    "MediaSelect",
    "LaunchMail",
    "LaunchApp1",
    "LaunchApp2",
    "BrowserBack",
    "BrowserForward",
    "BrowserHome",
    "BrowserRefresh",
    "BrowserSearch",
    "BrowserStop",
    "BrowserFavorites",
    "Eject",
    "Power",
    "Sleep",
    "WakeUp",
    "Convert",
    "NonConvert",
    "KanaMode",
    "Lang1",
    "Lang2",
    "Lang3",
    "Lang4",
    "Lang5",
};

// Exact, case-sensitive.
inline bool is_shortcut_key_code(std::string_view name)
{
    return std::find(shortcut_key_codes.begin(), shortcut_key_codes.end(), name) != shortcut_key_codes.end();
}

// "Super+Control+Shift+Alt+KeyK" (the modifiers that are set, in that order); for messages.
inline std::string describe_combination(const KeyCombination& combination)
{
    std::string name;
    if (combination.modifiers & shortcut_modifier::super)
        name += "Super+";
    if (combination.modifiers & shortcut_modifier::control)
        name += "Control+";
    if (combination.modifiers & shortcut_modifier::shift)
        name += "Shift+";
    if (combination.modifiers & shortcut_modifier::alt)
        name += "Alt+";
    return name + combination.code;
}

class ShortcutService {
public:
    virtual ~ShortcutService() = default;

    // Fails when the key is not a key of the service, when the combination is registered
    // already, or when the system refuses it (another program holds it).
    virtual Result<void> register_shortcut(const KeyCombination& combination, ShortcutHandler handler) = 0;
    // Fails when the combination is not registered.
    virtual Result<void> unregister_shortcut(const KeyCombination& combination) = 0;
};

} // namespace orr::platform
