/*
 * Exercises the commands that register, change and report the agent's global summon shortcut and
 * its next-step keybind. A command checks the key combination first, then needs the state lock,
 * and for the global shortcut goes on to a fake shortcut service. The tests compare three views
 * that have to agree: the service's list of calls, the combinations it still holds, and what the
 * agent answers from its own record. Tests of a change run setup_global_shortcut first, so that
 * there is an old combination to replace, and often clear the call list so that it starts at the
 * command under test. The next-step keybind is checked through the key code and modifier bits in
 * the agent's flags.
 */
#include "agent_fixture.h"

#include "agent/hotkey_spec.h"
#include "agent/shortcuts.h"
#include "core/log.h"
#include "platform/fake/shortcuts_fake.h"

#include <gtest/gtest.h>

#include <functional>

using namespace orr;
using namespace orr::agent;
using namespace orr::agent::testing;
using platform::fake::FakeShortcutService;

namespace {

// The four booleans are cmd, ctrl, shift and alt in that order, as the JSON answers below confirm,
// so this sets cmd and shift. Swapping two of them would still compile.
HotkeySpec cmd_shift(std::string code)
{
    return { true, false, true, false, std::move(code) };
}

// Folds success and failure into one string, so a table can hold either outcome in a single
// column. The "error" prefix also carries meaning: SettingWritesTheStaticsAndAnswersTheSpecAsGiven
// looks for it to decide whether the old keybind should still be stored.
std::string text(const Result<ReplyValue>& result)
{
    return result.is_ok() ? dump_json(result.value()) : "error: " + result.error().message();
}

// Member order matters here. The service is built before the agent fixture that takes its address,
// and is destroyed after it, so the agent never holds a pointer to a dead service. The agent
// reference comes last because it is bound through agent_fixture.
struct ShortcutFixture {
    FakeShortcutService service;
    AgentFixture agent_fixture { &service };
    Agent& agent = *agent_fixture.agent;
};

} // namespace

// Shows the two vocabularies side by side: the spec says cmd and the service says Super, with
// to_combination translating between them.
TEST(AgentShortcut, SetUpRegistersCmdShiftSpace)
{
    ShortcutFixture f;
    ASSERT_TRUE(setup_global_shortcut(f.agent).is_ok());
    EXPECT_EQ(f.service.calls(), std::vector<std::string> { "register Super+Shift+Space" });
    EXPECT_EQ(text(get_agent_hotkey(f.agent)), R"({"cmd":true,"ctrl":false,"shift":true,"alt":false,"code":"Space"})");
}

TEST(AgentShortcut, SetUpRunsOnWhenTheCombinationIsTaken)
{
    ShortcutFixture f;
    ScopedLogCapture log;
    // Arms the refusal for the default combination, the one setup asks for. This kind of refusal
    // is logged and swallowed, so the agent starts without a shortcut.
    f.service.hold_elsewhere_next(to_combination(default_agent_hotkey()));
    EXPECT_TRUE(setup_global_shortcut(f.agent).is_ok());
    EXPECT_EQ(log.lines(),
        std::vector<std::string> {
            "[Agent] Global shortcut unavailable: Super+Shift+Space is held by another program" });
    // The record has to stay empty. If the refused combination were recorded, setting it later
    // would look like no change and would never reach the service.
    EXPECT_FALSE(f.agent.state().lock("x").value()->registered_shortcut.has_value());
    // Nothing recorded: the answer is the default, and setting it registers it for real.
    EXPECT_EQ(text(get_agent_hotkey(f.agent)), R"({"cmd":true,"ctrl":false,"shift":true,"alt":false,"code":"Space"})");
    // Drops the refused attempt from the list, so the check below sees just the calls made by the
    // set. It expects a lone register: with nothing recorded there is no old combination to
    // unregister.
    f.service.clear_calls();
    EXPECT_EQ(text(set_agent_hotkey(f.agent, cmd_shift("Space"))),
        R"({"cmd":true,"ctrl":false,"shift":true,"alt":false,"code":"Space"})");
    EXPECT_EQ(f.service.calls(), std::vector<std::string> { "register Super+Shift+Space" });
}

TEST(AgentShortcut, SetUpFailsForEveryOtherRefusal)
{
    ShortcutFixture f;
    ScopedLogCapture log;
    // The X back-end's refusal when the layout has no Space key: it is not another program's
    // combination, so the set-up hook fails with it rather than running on without a shortcut.
    f.service.fail_next_register("no key gives Space in the current keyboard layout");
    auto result = setup_global_shortcut(f.agent);
    ASSERT_TRUE(result.is_error());
    EXPECT_EQ(result.error().message(), "no key gives Space in the current keyboard layout");
    // The refusal travels back in the result instead of the log, which tells this path apart from
    // the one where another program holds the combination.
    EXPECT_TRUE(log.lines().empty());
    EXPECT_FALSE(f.agent.state().lock("x").value()->registered_shortcut.has_value());
}

// Setup has recorded Super+Shift+Space, so a set of the same combination is answered without
// touching the service. Going through unregister and register again would risk losing a working
// shortcut for no gain.
TEST(AgentShortcut, TheSameCombinationMakesNoCalls)
{
    ShortcutFixture f;
    ASSERT_TRUE(setup_global_shortcut(f.agent).is_ok());
    f.service.clear_calls();
    EXPECT_EQ(text(set_agent_hotkey(f.agent, cmd_shift("Space"))),
        R"({"cmd":true,"ctrl":false,"shift":true,"alt":false,"code":"Space"})");
    EXPECT_TRUE(f.service.calls().empty());
}

// Pins the order of a change: the old combination is released before the new one is requested.
// AFailedChangeRegistersTheOldCombinationAgain covers the price of that order, a moment with
// neither registered.
TEST(AgentShortcut, AChangeUnregistersTheOldThenRegistersTheNew)
{
    ShortcutFixture f;
    ASSERT_TRUE(setup_global_shortcut(f.agent).is_ok());
    f.service.clear_calls();
    EXPECT_EQ(text(set_agent_hotkey(f.agent, cmd_shift("KeyK"))),
        R"({"cmd":true,"ctrl":false,"shift":true,"alt":false,"code":"KeyK"})");
    // The extra parentheses are needed because the preprocessor does not treat braces as grouping.
    // Without them the comma between the two strings would split the vector into separate macro
    // arguments. Lists with one string do without.
    EXPECT_EQ(
        f.service.calls(), (std::vector<std::string> { "unregister Super+Shift+Space", "register Super+Shift+KeyK" }));
    EXPECT_EQ(f.service.registered(), std::vector<std::string> { "Super+Shift+KeyK" });
    EXPECT_EQ(text(get_agent_hotkey(f.agent)), R"({"cmd":true,"ctrl":false,"shift":true,"alt":false,"code":"KeyK"})");
}

// A refusal to unregister does not stop the change: the new combination is still requested and
// becomes the answer.
TEST(AgentShortcut, ARefusedUnregisterIsIgnored)
{
    ShortcutFixture f;
    ASSERT_TRUE(setup_global_shortcut(f.agent).is_ok());
    f.service.fail_next_unregister("not mine");
    EXPECT_EQ(text(set_agent_hotkey(f.agent, cmd_shift("KeyK"))),
        R"({"cmd":true,"ctrl":false,"shift":true,"alt":false,"code":"KeyK"})");
}

// Follows the way back after a refused change. The armed failure hits one register call, the one
// for KeyK, so the third call, which asks for Space again, succeeds. The caller still gets the
// KeyK error, since the change it wanted did not happen.
TEST(AgentShortcut, AFailedChangeRegistersTheOldCombinationAgain)
{
    ShortcutFixture f;
    ASSERT_TRUE(setup_global_shortcut(f.agent).is_ok());
    f.service.clear_calls();
    f.service.fail_next_register("Super+Shift+KeyK is held by another program");
    EXPECT_EQ(text(set_agent_hotkey(f.agent, cmd_shift("KeyK"))), "error: Super+Shift+KeyK is held by another program");
    EXPECT_EQ(f.service.calls(),
        (std::vector<std::string> {
            "unregister Super+Shift+Space", "register Super+Shift+KeyK", "register Super+Shift+Space" }));
    EXPECT_EQ(f.service.registered(), std::vector<std::string> { "Super+Shift+Space" });
    EXPECT_EQ(text(get_agent_hotkey(f.agent)), R"({"cmd":true,"ctrl":false,"shift":true,"alt":false,"code":"Space"})");
    // The old shortcut still summons.
    EXPECT_TRUE(f.service.press(to_combination(cmd_shift("Space"))));
    // One press, one count: registering the old combination again restored its handler too, not
    // just its entry in the service.
    EXPECT_EQ(f.agent.flags().shortcut_presses.load(), 1u);
}

TEST(AgentShortcut, WhenTheOldOneCannotComeBackTheRecordIsCleared)
{
    ShortcutFixture f;
    ASSERT_TRUE(setup_global_shortcut(f.agent).is_ok());
    // The two failures are used up in order. "taken" answers the request for KeyK and "taken too"
    // answers the attempt to bring Space back. The caller sees the first, which is the reason the
    // change failed.
    f.service.fail_next_register("taken");
    f.service.fail_next_register("taken too");
    EXPECT_EQ(text(set_agent_hotkey(f.agent, cmd_shift("KeyK"))), "error: taken");
    EXPECT_TRUE(f.service.registered().empty());
    // A later set of the old combination registers it instead of trusting a stale record.
    f.service.clear_calls();
    EXPECT_EQ(text(set_agent_hotkey(f.agent, cmd_shift("Space"))),
        R"({"cmd":true,"ctrl":false,"shift":true,"alt":false,"code":"Space"})");
    EXPECT_EQ(f.service.calls(), std::vector<std::string> { "register Super+Shift+Space" });
}

// Each spec here fails a check that comes before the old combination is released, so the service
// sees no calls and the shortcut from setup stays registered. A check made after the unregister
// would cost the user a working shortcut over a typing mistake.
TEST(AgentShortcut, RefusedSpecsNeverReachTheService)
{
    struct Case {
        HotkeySpec spec;
        const char* error;
    };
    // The rows stand for a reserved combination, an unknown key code and a missing modifier. Space
    // is refused in the first row because cmd is its sole modifier; with shift added it is the
    // default and passes.
    const Case cases[] = {
        { { true, false, false, false, "Space" }, "error: Cmd+Space is reserved by macOS - pick another combo." },
        { { true, false, true, false, "Hyper" }, "error: Unsupported key code: Hyper" },
        { { false, false, false, false, "KeyK" },
            "error: Add at least one modifier (\u2318, \u2303, \u2325, \u21E7) so the hotkey doesn't steal regular "
            "typing." },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.error);
        ShortcutFixture f;
        ASSERT_TRUE(setup_global_shortcut(f.agent).is_ok());
        f.service.clear_calls();
        EXPECT_EQ(text(set_agent_hotkey(f.agent, c.spec)), c.error);
        EXPECT_TRUE(f.service.calls().empty());
        EXPECT_EQ(f.service.registered(), std::vector<std::string> { "Super+Shift+Space" });
    }
}

// Registering asks the service first and records afterwards. With the lock broken the first step
// has already worked when the second fails, so the service holds Super+Shift+KeyJ while the caller
// gets an error.
TEST(AgentShortcut, ABrokenLockAfterRegisteringLeavesItUnrecorded)
{
    ShortcutFixture f;
    f.agent.state().mark_broken();
    auto result = register_agent_shortcut(f.agent, to_combination(cmd_shift("KeyJ")));
    ASSERT_TRUE(result.is_error());
    EXPECT_EQ(result.error().message(), "poisoned lock: another task failed inside");
    EXPECT_EQ(f.service.registered(), std::vector<std::string> { "Super+Shift+KeyJ" });
    EXPECT_EQ(text(get_agent_hotkey(f.agent)), "error: poisoned lock: another task failed inside");
    EXPECT_EQ(text(get_advance_keybind(f.agent)), "error: poisoned lock: another task failed inside");
    EXPECT_EQ(text(set_agent_hotkey(f.agent, cmd_shift("KeyK"))), "error: poisoned lock: another task failed inside");
}

TEST(AgentShortcut, ABrokenLockStopsEveryCommandBeforeTheServiceButAfterTheChecks)
{
    // Checks of the key combination come first and keep their own message; past them, the broken lock
    // stops the command before the old combination is unregistered (the user keeps it).
    struct Case {
        const char* name;
        std::function<Result<ReplyValue>(Agent&)> call;
        const char* answer;
    };
    // The table rows keep bare pointers into this string, so it must be declared before the table
    // and stay unchanged while the loop runs.
    const std::string poisoned = "error: poisoned lock: another task failed inside";
    const Case cases[] = {
        { "get_agent_hotkey", [](Agent& a) { return get_agent_hotkey(a); }, poisoned.c_str() },
        { "set_agent_hotkey, new combination", [](Agent& a) { return set_agent_hotkey(a, cmd_shift("KeyK")); },
            poisoned.c_str() },
        { "set_agent_hotkey, reserved",
            [](Agent& a) {
                return set_agent_hotkey(a, { true, false, false, false, "Tab" });
            },
            "error: Cmd+Tab is reserved by macOS - pick another combo." },
        { "set_agent_hotkey, unknown key", [](Agent& a) { return set_agent_hotkey(a, cmd_shift("Hyper")); },
            "error: Unsupported key code: Hyper" },
        { "get_advance_keybind", [](Agent& a) { return get_advance_keybind(a); }, poisoned.c_str() },
        { "set_advance_keybind, no key code", [](Agent& a) { return set_advance_keybind(a, cmd_shift("F1")); },
            R"(error: The key "F1" can't be used for the next-step shortcut.)" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ShortcutFixture f;
        ASSERT_TRUE(setup_global_shortcut(f.agent).is_ok());
        f.service.clear_calls();
        // The lock is broken only after setup, because setup needs it to record the combination
        // that must survive the command.
        f.agent.state().mark_broken();
        EXPECT_EQ(text(c.call(f.agent)), c.answer);
        EXPECT_TRUE(f.service.calls().empty());
        EXPECT_EQ(f.service.registered(), std::vector<std::string> { "Super+Shift+Space" });
        // 36 is the key code of the default Enter, so the refused F1 did not reach the flags. A
        // valid next-step key is left out of the table because it does change them even with a
        // broken lock, as the last test of this group shows.
        EXPECT_EQ(f.agent.flags().advance_keycode(), 36u);
    }
}

// Four events arrive but two count: the releases add neither to the counter nor to the log.
TEST(AgentShortcut, OnlyThePressedStateCounts)
{
    ShortcutFixture f;
    ScopedLogCapture log;
    ASSERT_TRUE(setup_global_shortcut(f.agent).is_ok());
    auto combination = to_combination(cmd_shift("Space"));
    f.service.press(combination);
    f.service.release(combination);
    f.service.press(combination);
    f.service.release(combination);
    EXPECT_EQ(f.agent.flags().shortcut_presses.load(), 2u);
    EXPECT_EQ(log.lines().size(), 2u);
}

TEST(AgentShortcut, EachPressStartsASummonWithThePressTime)
{
    // Built by hand instead of through the fixture, since the summon callback has to be in the
    // services when the agent is created. The service and the summons vector are declared before
    // the agent, so both outlive the callback that refers to them.
    FakeShortcutService service;
    std::vector<uint32_t> summons;
    AgentServices services;
    services.shortcuts = &service;
    services.summon_for_shortcut = [&summons](uint32_t event_time) { summons.push_back(event_time); };
    Agent agent(std::move(services));
    ScopedLogCapture log;
    ASSERT_TRUE(setup_global_shortcut(agent).is_ok());
    auto combination = to_combination(cmd_shift("Space"));
    service.press(combination, 4242);
    service.release(combination, 4300);
    service.press(combination, 5000);
    // The release at 4300 is absent, and each press hands over its own event time, not a running
    // count or a clock reading.
    EXPECT_EQ(summons, (std::vector<uint32_t> { 4242, 5000 }));
    EXPECT_TRUE(log.lines().empty()) << "the summon does its own logging";
}

TEST(AdvanceKeybind, StartsAsCmdEnter)
{
    ShortcutFixture f;
    EXPECT_EQ(
        text(get_advance_keybind(f.agent)), R"({"cmd":true,"ctrl":false,"shift":false,"alt":false,"code":"Enter"})");
    EXPECT_EQ(f.agent.flags().advance_keycode(), 36u);
    EXPECT_EQ(f.agent.flags().advance_flags(), 0x100000u);
}

// Accepted specs must show up in two places, the key code and flags and the spec answered later.
// Refused ones must leave both at the Cmd+Enter default, which is why those rows repeat 36 and
// 0x100000.
TEST(AdvanceKeybind, SettingWritesTheStaticsAndAnswersTheSpecAsGiven)
{
    struct Case {
        HotkeySpec spec;
        std::string answer;
        uint64_t keycode;
        uint64_t flags;
    };
    // Modifier bits combine by OR. Cmd alone gives 0x100000 and ctrl with alt gives 0xC0000; all
    // four give 0x1E0000, which leaves 0x20000 for shift. The row with a space before Enter shows
    // that the code is matched exactly, without trimming.
    const Case cases[] = {
        { { true, false, false, false, "ArrowRight" },
            R"({"cmd":true,"ctrl":false,"shift":false,"alt":false,"code":"ArrowRight"})", 124, 0x100000 },
        { { false, true, false, true, "KeyN" }, R"({"cmd":false,"ctrl":true,"shift":false,"alt":true,"code":"KeyN"})",
            45, 0xC0000 },
        { { true, true, true, true, "Digit0" }, R"({"cmd":true,"ctrl":true,"shift":true,"alt":true,"code":"Digit0"})",
            29, 0x1E0000 },
        { { true, false, false, false, "Escape" },
            R"(error: The key "Escape" can't be used for the next-step shortcut.)", 36, 0x100000 },
        { { true, false, false, false, " Enter" },
            R"(error: The key " Enter" can't be used for the next-step shortcut.)", 36, 0x100000 },
        { { false, false, false, false, "Enter" },
            "error: Add at least one modifier (\u2318, \u2303, \u2325, \u21E7) so the hotkey doesn't steal regular "
            "typing.",
            36, 0x100000 },
        { { true, false, false, false, "Space" }, "error: Cmd+Space is reserved by macOS - pick another combo.", 36,
            0x100000 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.spec.code);
        ShortcutFixture f;
        EXPECT_EQ(text(set_advance_keybind(f.agent, c.spec)), c.answer);
        EXPECT_EQ(f.agent.flags().advance_keycode(), c.keycode);
        EXPECT_EQ(f.agent.flags().advance_flags(), c.flags);
        std::string stored = c.answer.starts_with("error")
            ? R"({"cmd":true,"ctrl":false,"shift":false,"alt":false,"code":"Enter"})"
            : c.answer;
        EXPECT_EQ(text(get_advance_keybind(f.agent)), stored);
    }
}

// Differs from set_agent_hotkey, which changes nothing when the lock is broken. Here the key code
// and flags take the new value although the command answers with an error, so a caller must not
// read that error as proof that the old key still applies.
TEST(AdvanceKeybind, ABrokenLockStillLeavesTheNewKeyInForce)
{
    ShortcutFixture f;
    f.agent.state().mark_broken();
    EXPECT_EQ(text(set_advance_keybind(f.agent, { false, true, false, true, "KeyN" })),
        "error: poisoned lock: another task failed inside");
    EXPECT_EQ(f.agent.flags().advance_keycode(), 45u);
    EXPECT_EQ(f.agent.flags().advance_flags(), 0xC0000u);
}
