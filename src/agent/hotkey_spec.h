// Key combinations as the pages describe them (HotkeySpec), the checks every new combination
// passes, and the next-step key's macOS virtual key codes.
//
// Pure functions, any thread. The JSON reading of a HotkeySpec argument belongs to the command
// command layer (commands/arguments.h); its JSON writing to HotkeySpec::to_json.
#pragma once

#include "commands/records.h"
#include "core/result.h"
#include "platform/api/shortcuts.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace orr::agent {

// "Cmd", "Ctrl", "Alt", "Shift" (the ones set, in that order) joined by "+", then "+" and the
// trimmed key name: Cmd+Shift+Space.
std::string combination_text(const HotkeySpec& spec);

// Non-empty trimmed key, at least one modifier, not one of the reserved system combinations.
Result<void> validate_spec(const HotkeySpec& spec);

// The macOS virtual key code (kVK_…) of a next-step key name, matched exactly.
Result<uint32_t> code_to_macos_keycode(std::string_view name);

// validate_spec, then the untrimmed key name must be a key of the global-shortcut service.
Result<void> validate_agent_hotkey(const HotkeySpec& spec);

// cmd -> Super, ctrl -> Control, shift -> Shift, alt -> Alt; the key name as given.
platform::KeyCombination to_combination(const HotkeySpec& spec);
HotkeySpec to_spec(const platform::KeyCombination& combination);

// The macOS event-flag bits of a key combination's modifiers (Command 0x100000, Option 0x80000,
// Control 0x40000, Shift 0x20000).
uint32_t mac_flags_of(const HotkeySpec& spec);

inline HotkeySpec default_agent_hotkey()
{
    return { true, false, true, false, "Space" };
}
inline HotkeySpec default_advance_keybind()
{
    return { true, false, false, false, "Enter" };
}

} // namespace orr::agent
