/*
 * Checks hotkeys and converts them between their own form, the platform's combinations and the Mac
 * key codes and flags. The agent's hotkey must pass the general rules, which compare its text form
 * with the reserved list, and then have a supported key code. The next-step shortcut draws on a
 * narrower set of keys, which the build itself checks against the shared table. Nothing here keeps
 * state.
 */
#include "agent/hotkey_spec.h"

#include "core/ascii.h"
#include "core/unicode.h"
#include "platform/api/mac_keys.h"
#include "platform/api/modifiers.h"
#include "platform/api/shortcuts.h"

#include <array>
#include <cstddef>
#include <utility>

namespace orr::agent {
namespace {

// Combinations the system keeps for itself, written with their modifiers in the order of
// combination_text so that a plain comparison matches.
constexpr std::array<std::string_view, 23> reserved_combinations = {
    "Cmd+Tab",
    "Cmd+Shift+Tab",
    "Cmd+Backquote",
    "Cmd+Space",
    "Cmd+Shift+Digit3",
    "Cmd+Shift+Digit4",
    "Cmd+Shift+Digit5",
    "Cmd+Shift+Digit6",
    "Cmd+Ctrl+Shift+Digit3",
    "Cmd+Ctrl+Shift+Digit4",
    "Cmd+Alt+Escape",
    "Cmd+Ctrl+KeyQ",
    "Cmd+Shift+KeyQ",
    "Cmd+Alt+Shift+KeyQ",
    "Cmd+Ctrl+KeyF",
    "Cmd+Ctrl+Space",
    "Cmd+Alt+Space",
    "Cmd+Shift+KeyN",
    "Cmd+Shift+KeyA",
    "Cmd+Shift+KeyU",
    "Cmd+Shift+KeyD",
    "Cmd+Shift+KeyH",
    "Cmd+Ctrl+KeyM",
};

// The keys a next-step shortcut may use: the letters, the digits and these; their codes come
// from the shared key table.
constexpr std::array<std::string_view, 11> next_step_named_keys = {
    "Enter",
    "Space",
    "Tab",
    "Comma",
    "Period",
    "Slash",
    "Backslash",
    "ArrowLeft",
    "ArrowRight",
    "ArrowDown",
    "ArrowUp",
};

// Matching is exact and case-sensitive: "KeyA" passes, "KeyAB" fails on length and "Keya" on
// range.
constexpr bool is_next_step_key(std::string_view name)
{
    auto one_of = [&](std::string_view prefix, char first, char last) {
        return name.size() == prefix.size() + 1 && name.starts_with(prefix) && name.back() >= first
            && name.back() <= last;
    };
    if (one_of("Key", 'A', 'Z') || one_of("Digit", '0', '9'))
        return true;
    for (std::string_view named : next_step_named_keys) {
        if (named == name)
            return true;
    }
    return false;
}

// Stops the build unless the shared table holds 26 + 10 + 11 = 47 next-step keys, each with a Mac
// code. A name added to the list above must therefore also be in the platform's table.
static_assert([] {
    std::size_t count = 0;
    for (std::string_view key : platform::shortcut_key_codes) {
        if (!is_next_step_key(key))
            continue;
        if (!platform::mac_keycode_of(key))
            return false;
        ++count;
    }
    return count == 26 + 10 + next_step_named_keys.size();
}());

} // namespace

// With shift, cmd and the code " KeyQ " the result is "Cmd+Shift+KeyQ". Changing the order of the
// modifiers here would stop reserved combinations from being recognised.
std::string combination_text(const HotkeySpec& spec)
{
    std::string text;
    auto add = [&](bool set, std::string_view name) {
        if (!set)
            return;
        text += name;
        text += '+';
    };
    add(spec.cmd, "Cmd");
    add(spec.ctrl, "Ctrl");
    add(spec.alt, "Alt");
    add(spec.shift, "Shift");
    text += trim_white_space(spec.code);
    return text;
}

Result<void> validate_spec(const HotkeySpec& spec)
{
    // The key is tested first, so a spec with neither key nor modifier is told about the key.
    if (trim_white_space(spec.code).empty())
        return Error("Press a non-modifier key (a letter, digit, Tab, F-key, etc.).");
    if (!spec.cmd && !spec.ctrl && !spec.shift && !spec.alt)
        return Error(
            "Add at least one modifier (\u2318, \u2303, \u2325, \u21E7) so the hotkey doesn't steal regular typing.");
    std::string text = combination_text(spec);
    // Letter case is ignored, so the code "keyq" with cmd and ctrl still matches "Cmd+Ctrl+KeyQ".
    for (auto reserved : reserved_combinations) {
        if (equals_ignoring_ascii_case(text, reserved))
            return Error(text + " is reserved by macOS - pick another combo.");
    }
    return {};
}

Result<uint32_t> code_to_macos_keycode(std::string_view name)
{
    // The set is tested before the lookup, so a key outside it is refused even if it has a Mac
    // code.
    if (is_next_step_key(name)) {
        if (auto code = platform::mac_keycode_of(name))
            return *code;
    }
    return Error("The key \"" + std::string(name) + "\" can't be used for the next-step shortcut.");
}

Result<void> validate_agent_hotkey(const HotkeySpec& spec)
{
    // The general rules come first, so a missing key or modifier gets its own message before the
    // key code is judged.
    TRY(validate_spec(spec));
    if (!platform::is_shortcut_key_code(spec.code))
        return Error("Unsupported key code: " + spec.code);
    return {};
}

// Converts without checking: the code is copied as it stands, so validation has to come first. Cmd
// becomes the super modifier, and to_spec reverses the mapping.
platform::KeyCombination to_combination(const HotkeySpec& spec)
{
    namespace m = platform::shortcut_modifier;
    platform::KeyCombination combination;
    combination.modifiers = (spec.cmd ? m::super : 0) | (spec.ctrl ? m::control : 0) | (spec.shift ? m::shift : 0)
        | (spec.alt ? m::alt : 0);
    combination.code = spec.code;
    return combination;
}

HotkeySpec to_spec(const platform::KeyCombination& combination)
{
    namespace m = platform::shortcut_modifier;
    // These values are positional (cmd, ctrl, shift, alt, code) and must follow the field order of
    // HotkeySpec, which is not the order used in the text form.
    return { (combination.modifiers & m::super) != 0, (combination.modifiers & m::control) != 0,
        (combination.modifiers & m::shift) != 0, (combination.modifiers & m::alt) != 0, combination.code };
}

// Carries the modifiers alone; the key's number comes separately from code_to_macos_keycode. With
// no modifier set the result is 0.
uint32_t mac_flags_of(const HotkeySpec& spec)
{
    namespace f = platform::mac_flags;
    return (spec.cmd ? f::command : 0) | (spec.ctrl ? f::control : 0) | (spec.shift ? f::shift : 0)
        | (spec.alt ? f::option : 0);
}

} // namespace orr::agent
