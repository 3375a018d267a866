/*
 * Checks how a hotkey is validated, named, written as JSON and turned into key codes and modifier
 * masks. Most tests build a HotkeySpec with spec() from a short string of modifier letters, pass
 * it to the function under test and compare exact text or numbers. Validation has two layers:
 * validate_spec refuses a blank key, missing modifiers and reserved combinations, and
 * validate_agent_hotkey gives the same refusals and adds one for unsupported key codes. The
 * key-code lookup for the next-step shortcut is stricter and takes names exactly as written. The
 * tests share constants and helpers but no changing state, so they can run in any order.
 */
#include "agent/hotkey_spec.h"
#include "core/json.h"

#include <gtest/gtest.h>

using namespace orr;
using namespace orr::agent;

namespace {

// Written out here and not taken from the code under test, so a change of wording there fails the
// tables below.
constexpr const char* kKeyText = "Press a non-modifier key (a letter, digit, Tab, F-key, etc.).";
constexpr const char* kModifierText
    = "Add at least one modifier (\u2318, \u2303, \u2325, \u21E7) so the hotkey doesn't steal regular typing.";

// The order of the letters doesn't matter, an unknown letter is ignored, and an empty string means
// no modifiers. The code is kept with its blanks and case, so trimming and folding are left to the
// functions under test.
HotkeySpec spec(std::string_view mods, std::string code)
{
    HotkeySpec s;
    s.cmd = mods.find('C') != std::string_view::npos;
    s.ctrl = mods.find('^') != std::string_view::npos;
    s.shift = mods.find('S') != std::string_view::npos;
    s.alt = mods.find('A') != std::string_view::npos;
    s.code = std::move(code);
    return s;
}

// Turns success and failure into one string, so that a table column can hold either "ok" or the
// exact message.
std::string verdict(const Result<void>& result)
{
    return result.is_ok() ? "ok" : result.error().message();
}

} // namespace

TEST(HotkeyValidation, ChecksInOrderWithExactMessages)
{
    // Modifiers: C = cmd, ^ = ctrl, S = shift, A = alt.
    struct Case {
        const char* mods;
        std::string code;
        std::string validate_spec;
        std::string validate_agent_hotkey;
    };
    // The reserved check trims the code and ignores ASCII case, but its message keeps the case as
    // typed. The check for supported codes does neither: " KeyK " passes validate_spec and is then
    // refused with its blanks in the message, hence the two spaces after the colon. Modifiers must
    // match a reserved entry exactly: Cmd+Ctrl+KeyQ is reserved, yet adding Option makes it valid.
    const Case cases[] = {
        { "", "", kKeyText, kKeyText }, // the key is checked before the modifiers
        { "C", "   ", kKeyText, kKeyText },
        { "C", "\u3000\t", kKeyText, kKeyText }, // Unicode white space counts as blank
        { "", "KeyK", kModifierText, kModifierText },
        { "C", " Space ", "Cmd+Space is reserved by macOS - pick another combo.",
            "Cmd+Space is reserved by macOS - pick another combo." },
        { "C", "space", "Cmd+space is reserved by macOS - pick another combo.",
            "Cmd+space is reserved by macOS - pick another combo." },
        { "C", "SPACE", "Cmd+SPACE is reserved by macOS - pick another combo.",
            "Cmd+SPACE is reserved by macOS - pick another combo." },
        { "C^", " KeyK ", "ok", "Unsupported key code:  KeyK " },
        { "CAS", "KeyQ", "Cmd+Alt+Shift+KeyQ is reserved by macOS - pick another combo.",
            "Cmd+Alt+Shift+KeyQ is reserved by macOS - pick another combo." },
        { "C^A", "KeyQ", "ok", "ok" },
        { "^S", "Digit3", "ok", "ok" },
        { "C^S", "Digit3", "Cmd+Ctrl+Shift+Digit3 is reserved by macOS - pick another combo.",
            "Cmd+Ctrl+Shift+Digit3 is reserved by macOS - pick another combo." },
        { "CS", "Space", "ok", "ok" },
        { "CS", "Tab", "Cmd+Shift+Tab is reserved by macOS - pick another combo.",
            "Cmd+Shift+Tab is reserved by macOS - pick another combo." },
        { "C", "Escape", "ok", "ok" },
        { "^", " f1 ", "ok", "Unsupported key code:  f1 " },
        { "^", "F1", "ok", "ok" },
        { "CS", "keyk", "ok", "Unsupported key code: keyk" },
        // Only ASCII letters fold: the Kelvin sign, which Unicode folds to "k", is no K.
        { "CS", "\u212AeyN", "ok", "Unsupported key code: \u212AeyN" },
        { "C^", "KeyM", "Cmd+Ctrl+KeyM is reserved by macOS - pick another combo.",
            "Cmd+Ctrl+KeyM is reserved by macOS - pick another combo." },
        { "C^", "KEYM", "Cmd+Ctrl+KEYM is reserved by macOS - pick another combo.",
            "Cmd+Ctrl+KEYM is reserved by macOS - pick another combo." },
        { "C", "TAB\u0130", "ok", "Unsupported key code: TAB\u0130" },
        { "CAS^", "KeyK", "ok", "ok" },
    };
    for (const auto& c : cases) {
        // The brackets make leading and trailing blanks of the code visible when a row fails.
        SCOPED_TRACE(std::string(c.mods) + " [" + c.code + "]");
        HotkeySpec s = spec(c.mods, c.code);
        EXPECT_EQ(verdict(validate_spec(s)), c.validate_spec);
        EXPECT_EQ(verdict(validate_agent_hotkey(s)), c.validate_agent_hotkey);
    }
}

TEST(HotkeyValidation, EveryReservedCombinationIsRefused)
{
    const char* reserved[][2] = {
        { "C", "Tab" },
        { "CS", "Tab" },
        { "C", "Backquote" },
        { "C", "Space" },
        { "CS", "Digit3" },
        { "CS", "Digit4" },
        { "CS", "Digit5" },
        { "CS", "Digit6" },
        { "C^S", "Digit3" },
        { "C^S", "Digit4" },
        { "CA", "Escape" },
        { "C^", "KeyQ" },
        { "CS", "KeyQ" },
        { "CAS", "KeyQ" },
        { "C^", "KeyF" },
        { "C^", "Space" },
        { "CA", "Space" },
        { "CS", "KeyN" },
        { "CS", "KeyA" },
        { "CS", "KeyU" },
        { "CS", "KeyD" },
        { "CS", "KeyH" },
        { "C^", "KeyM" },
    };
    for (const auto& [mods, code] : reserved) {
        HotkeySpec s = spec(mods, code);
        SCOPED_TRACE(combination_text(s));
        auto result = validate_spec(s);
        // Must be an ASSERT: error() is read next and needs a failed result. It also ends the test
        // at the first combination that is accepted, so later ones are then not tried.
        ASSERT_TRUE(result.is_error());
        // The expected text is built with combination_text itself, so this checks that each
        // combination is refused for the right reason; the literal wording is pinned by the table
        // in the test above.
        EXPECT_EQ(result.error().message(), combination_text(s) + " is reserved by macOS - pick another combo.");
    }
}

// The text follows a fixed order whatever order the letters came in: "SA" gives Alt+Shift. The
// code is trimmed for display but keeps its case, so " f1 " becomes f1.
TEST(HotkeyCombinationText, ModifierOrderPutsOptionBeforeShift)
{
    EXPECT_EQ(combination_text(spec("CAS^", "KeyK")), "Cmd+Ctrl+Alt+Shift+KeyK");
    EXPECT_EQ(combination_text(spec("^", " f1 ")), "Ctrl+f1");
    EXPECT_EQ(combination_text(spec("SA", "Enter")), "Alt+Shift+Enter");
}

TEST(NextStepKeyCodes, TheWholeTableAndItsRefusals)
{
    // The codes follow no alphabetical or numerical order, for example Digit5 is 23 and Digit6 is
    // 22, so they can't be computed from the name. KeyA is 0, so zero is a valid result and can't
    // stand for "not found".
    const std::pair<const char*, uint32_t> table[] = {
        { "KeyA", 0 },
        { "KeyB", 11 },
        { "KeyC", 8 },
        { "KeyD", 2 },
        { "KeyE", 14 },
        { "KeyF", 3 },
        { "KeyG", 5 },
        { "KeyH", 4 },
        { "KeyI", 34 },
        { "KeyJ", 38 },
        { "KeyK", 40 },
        { "KeyL", 37 },
        { "KeyM", 46 },
        { "KeyN", 45 },
        { "KeyO", 31 },
        { "KeyP", 35 },
        { "KeyQ", 12 },
        { "KeyR", 15 },
        { "KeyS", 1 },
        { "KeyT", 17 },
        { "KeyU", 32 },
        { "KeyV", 9 },
        { "KeyW", 13 },
        { "KeyX", 7 },
        { "KeyY", 16 },
        { "KeyZ", 6 },
        { "Digit1", 18 },
        { "Digit2", 19 },
        { "Digit3", 20 },
        { "Digit4", 21 },
        { "Digit5", 23 },
        { "Digit6", 22 },
        { "Digit7", 26 },
        { "Digit8", 28 },
        { "Digit9", 25 },
        { "Digit0", 29 },
        { "Enter", 36 },
        { "Space", 49 },
        { "Tab", 48 },
        { "Comma", 43 },
        { "Period", 47 },
        { "Slash", 44 },
        { "Backslash", 42 },
        { "ArrowLeft", 123 },
        { "ArrowRight", 124 },
        { "ArrowDown", 125 },
        { "ArrowUp", 126 },
    };
    for (const auto& [name, code] : table) {
        SCOPED_TRACE(name);
        EXPECT_EQ(code_to_macos_keycode(name).value(), code);
    }
    // The lookup neither trims nor folds case, so " KeyA" and "keya" fail although "KeyA" is in
    // the table. Escape and F1 are refused here even though the agent hotkey accepts them.
    const char* refused[] = { "Escape", "keya", "Keya", " KeyA", "KeyA ", "F1", "Backspace", "Delete", "Minus", "Equal",
        "Quote", "Semicolon", "Backquote", "BracketLeft", "BracketRight", "Numpad1", "NumpadEnter", "" };
    for (const char* name : refused) {
        SCOPED_TRACE(name);
        auto result = code_to_macos_keycode(name);
        ASSERT_TRUE(result.is_error());
        EXPECT_EQ(result.error().message(),
            "The key \"" + std::string(name) + "\" can't be used for the next-step shortcut.");
    }
}

TEST(HotkeyJson, MembersAreWrittenInDeclaredOrder)
{
    // Compared as text because the order of the members matters: a JSON object that sorted its
    // keys would put alt first. Shift comes before alt here, the reverse of the display text, and
    // blanks in the code are written out unchanged.
    EXPECT_EQ(dump_json(default_agent_hotkey().to_json()),
        R"({"cmd":true,"ctrl":false,"shift":true,"alt":false,"code":"Space"})");
    EXPECT_EQ(dump_json(spec("^A", " KeyK ").to_json()),
        R"({"cmd":false,"ctrl":true,"shift":false,"alt":true,"code":" KeyK "})");
}

TEST(HotkeyCombination, ConvertsBothWays)
{
    // Covers no modifiers, each one alone, a pair and all four, so a modifier lost on the way
    // shows up.
    for (const char* mods : { "", "C", "^", "S", "A", "CS", "C^SA" }) {
        SCOPED_TRACE(mods);
        HotkeySpec s = spec(mods, "KeyK");
        EXPECT_EQ(to_spec(to_combination(s)), s);
    }
    // A round trip would still pass if two modifiers were swapped in both directions, so the bits
    // are checked on their own too.
    EXPECT_EQ(to_combination(spec("CS", "Space")).modifiers,
        platform::shortcut_modifier::super | platform::shortcut_modifier::shift);
    // Control is 0x40000 and Option 0x80000, together 0xC0000. Command, 0x100000, and Shift,
    // 0x20000, bring all four to 0x1E0000.
    EXPECT_EQ(mac_flags_of(spec("^A", "KeyN")), 0xC0000u);
    EXPECT_EQ(mac_flags_of(spec("C^SA", "KeyN")), 0x1E0000u);
}
