/*
 * Checks how the agent turns a raw modifier flags word into three yes-or-no answers, and how it
 * reads and refreshes the pointer's place. Both work over fakes held by the fixture: a test sets
 * the flags or the position first, then polls the agent, then looks at the answer or at the warps
 * the fake recorded.
 */
#include "agent_fixture.h"

#include <gtest/gtest.h>

using namespace orr;
using namespace orr::agent;
using namespace orr::agent::testing;

// The three answers exclude each other. Command+Option ignores further modifiers, Option counts
// only without Command, and Control+Shift only without Command and Option. So 0xE0000 (Option
// 0x80000, Control 0x40000, Shift 0x20000) answers for Option alone, and 0x160000, with Command
// added to Control+Shift, answers for none.
TEST(ModifierPolls, FlagsWordToAnswers)
{
    struct Case {
        uint64_t flags;
        const char* held;
        bool cmd_option;
        bool option;
        bool ctrl_shift;
    };
    const Case cases[] = {
        { 0x0, "nothing", false, false, false },
        { 0x180000, "Cmd+Opt", true, false, false },
        { 0x1A0000, "Cmd+Opt+Shift", true, false, false },
        { 0x1C0000, "Cmd+Opt+Ctrl", true, false, false },
        { 0x190000, "Cmd+Opt+CapsLock", true, false, false },
        { 0x100000, "Cmd", false, false, false },
        { 0x80000, "Opt", false, true, false },
        { 0xA0000, "Opt+Shift", false, true, false },
        { 0xC0000, "Opt+Ctrl", false, true, false },
        { 0x60000, "Ctrl+Shift", false, false, true },
        { 0x70000, "Ctrl+Shift+CapsLock", false, false, true },
        { 0xE0000, "Ctrl+Shift+Opt", false, true, false },
        { 0x160000, "Ctrl+Shift+Cmd", false, false, false },
        { 0x40000, "Ctrl", false, false, false },
        { 0x20000, "Shift", false, false, false },
        // Bits outside the modifier set (device-dependent bits, NumLock 0x200000) never count.
        { 0x260000, "Ctrl+Shift+NumLock bit", false, false, true },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.held);
        AgentFixture f;
        f.modifiers.set_flags(c.flags);
        EXPECT_EQ(f.agent->cmd_option_held(), c.cmd_option);
        EXPECT_EQ(f.agent->option_held(), c.option);
        EXPECT_EQ(f.agent->ctrl_shift_held(), c.ctrl_shift);
    }
}

TEST(PointerPolls, PositionIsAPairOfPoints)
{
    AgentFixture f;
    f.pointer.set_position({ -120.5, 40 });
    json answer = f.agent->get_cursor_position().value();
    ASSERT_TRUE(answer.is_array());
    ASSERT_EQ(answer.size(), 2u);
    EXPECT_DOUBLE_EQ(answer[0].get<double>(), -120.5);
    EXPECT_DOUBLE_EQ(answer[1].get<double>(), 40);
}

TEST(PointerPolls, AnUnreachablePointerFailsThePositionButNotTheRefresh)
{
    AgentFixture f;
    f.pointer.set_failure("Failed to create CGEvent");
    EXPECT_EQ(f.agent->get_cursor_position().error().message(), "Failed to create CGEvent");
    // The refresh has no error to give: without a position it answers null as usual and skips the
    // warp, since it has no place to warp to.
    EXPECT_EQ(f.agent->refresh_os_cursor(), json(nullptr));
    EXPECT_TRUE(f.pointer.warps().empty());
}

// The refresh reads the position and warps to that same point, so the pointer is set again without
// moving.
TEST(PointerPolls, RefreshWarpsToWhereThePointerIs)
{
    AgentFixture f;
    f.pointer.set_position({ 300, 200 });
    EXPECT_EQ(f.agent->refresh_os_cursor(), json(nullptr));
    ASSERT_EQ(f.pointer.warps().size(), 1u);
    EXPECT_EQ(f.pointer.warps()[0], (platform::Point { 300, 200 }));
}
