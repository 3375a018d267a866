// The modifier polls and the pointer position against a real X server (Xvfb) driven by XTest.
#include <gtest/gtest.h>

#include "agent/agent.h"
#include "platform/linux/modifiers_x11.h"
#include "platform/linux/pointer_x11.h"
#include "x11_session.h"

using namespace orr;
using namespace orr::agent;
using orr::testing::X11Session;

namespace {

// Each test puts keys, locks, the pointer or monitors of the X server into a known state through
// an X11Session, then compares what the real modifier and pointer sources report, mostly as
// answered by an Agent built on them. The session is opened and checked with ok() first, because
// its other calls need a display. Lock state belongs to the server and outlasts a session, so the
// tests that toggle a lock switch it back themselves.
struct RealPolls {
    std::unique_ptr<platform::ModifierSource> modifiers = platform::linux_backend::make_modifier_source();
    std::unique_ptr<platform::PointerSource> pointer = platform::linux_backend::make_pointer_source();
    // Declared last because it takes raw pointers to both sources: it is built after them and
    // destroyed before them.
    Agent agent { AgentServices { {}, modifiers.get(), pointer.get(), nullptr } };
};

TEST(X11ModifierPolls, HeldKeysGiveTheMacFlagsAnswers)
{
    X11Session x;
    ASSERT_TRUE(x.ok()) << "needs an X display (run under xvfb-run)";
    struct Case {
        const char* name;
        std::vector<KeySym> held;
        bool num_lock;
        bool cmd_option;
        bool option;
        bool ctrl_shift;
    };
    // Extra modifiers matter unevenly: Shift leaves Super+Alt matching, while Alt added to
    // Ctrl+Shift turns ctrl_shift off and option on. Super+Alt does not count as option.
    const Case cases[] = {
        { "nothing", {}, false, false, false, false },
        { "Super+Alt", { XK_Super_L, XK_Alt_L }, false, true, false, false },
        { "Super+Alt with NumLock", { XK_Super_L, XK_Alt_L }, true, true, false, false },
        { "Super+Alt+Shift", { XK_Super_L, XK_Alt_L, XK_Shift_L }, false, true, false, false },
        { "Ctrl+Shift", { XK_Control_L, XK_Shift_L }, false, false, false, true },
        { "Ctrl+Shift with NumLock", { XK_Control_L, XK_Shift_L }, true, false, false, true },
        { "Ctrl+Shift+Alt", { XK_Control_L, XK_Shift_L, XK_Alt_L }, false, false, true, false },
        { "Alt", { XK_Alt_L }, false, false, true, false },
        { "right-hand Ctrl+Shift", { XK_Control_R, XK_Shift_R }, false, false, false, true },
    };
    RealPolls polls;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        x.set_num_lock(c.num_lock);
        for (KeySym sym : c.held)
            x.press(sym);
        EXPECT_EQ(polls.agent.cmd_option_held(), c.cmd_option);
        EXPECT_EQ(polls.agent.option_held(), c.option);
        EXPECT_EQ(polls.agent.ctrl_shift_held(), c.ctrl_shift);
        // Keys left down would add to the next row's combination.
        x.release_all();
    }
    x.set_num_lock(false);
}

TEST(X11ModifierPolls, CapsLockShowsAsItsOwnBitOnly)
{
    X11Session x;
    ASSERT_TRUE(x.ok());
    RealPolls polls;
    x.tap(XK_Caps_Lock);
    x.press(XK_Control_L);
    x.press(XK_Shift_L);
    // Read while both keys are still down and the lock is on.
    uint64_t flags = polls.modifiers->current_flags();
    x.release_all();
    x.tap(XK_Caps_Lock);
    // 0x70000 is 0x40000 + 0x20000 + 0x10000: Control, Shift and Caps Lock, with no further bit
    // set.
    EXPECT_EQ(flags, 0x70000u);
    EXPECT_TRUE(ctrl_shift_held(flags));
}

TEST(X11PointerPosition, CountsFromThePrimaryMonitorNotTheRootOrigin)
{
    X11Session x;
    ASSERT_TRUE(x.ok());
    // Two monitors side by side; the primary is the right one, at x = 960 of the root window.
    x.add_monitor("ORR-LEFT", 0, 0, 960, 1080, false);
    x.add_monitor("ORR-RIGHT", 960, 0, 960, 1080, true);
    RealPolls polls;
    struct Case {
        int root_x, root_y;
        double x, y;
    };
    // Expected x is root x minus the primary's 960: 1000 gives 40, and 100 gives -860.
    const Case cases[] = {
        { 1000, 50, 40, 50 }, { 960, 0, 0, 0 },
        { 100, 700, -860, 700 }, // on the monitor left of the primary: negative x
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.root_x) + "," + std::to_string(c.root_y));
        x.move_pointer(c.root_x, c.root_y);
        json answer = polls.agent.get_cursor_position().value();
        EXPECT_DOUBLE_EQ(answer[0].get<double>(), c.x);
        EXPECT_DOUBLE_EQ(answer[1].get<double>(), c.y);
    }

    // Refreshing puts the pointer back where it was, in the same coordinates.
    x.move_pointer(1500, 300);
    EXPECT_EQ(polls.agent.refresh_os_cursor(), json(nullptr));
    json after = polls.agent.get_cursor_position().value();
    // 1500 - 960 = 540.
    EXPECT_DOUBLE_EQ(after[0].get<double>(), 540);
    EXPECT_DOUBLE_EQ(after[1].get<double>(), 300);
}

} // namespace
