// The installed bodies answer as the agent's functions do, errors as their plain text.
#include "agent/install_commands.h"
#include "agent_fixture.h"
#include "platform/fake/fake_app.h"
#include "platform/fake/shortcuts_fake.h"

#include <gtest/gtest.h>

using namespace orr;
using namespace orr::agent::testing;

namespace {

// Turns a finished reply into one comparable string. A value becomes its JSON text, so strings
// keep their quotes and an empty answer reads null; an error gets a prefix that sets it apart from
// a string value.
std::string answer(CommandReply reply)
{
    auto outcome = reply.take_outcome();
    return outcome.is_ok() ? dump_json(outcome.value()) : "error: " + outcome.error().message();
}

// The member order matters. The shortcut service must exist before the fixture takes its address,
// and the constructor body installs the commands once agent and app are both there. Destruction
// runs backwards, so the bodies go before the agent and the app they were installed over.
struct Installed {
    platform::fake::FakeApp app;
    platform::fake::FakeShortcutService shortcuts;
    AgentFixture fixture { &shortcuts };
    CommandBodies bodies;
    CommandContext context { "test", "main", nullptr, nullptr, nullptr, ReplyHandle() };

    Installed() { install_agent_commands(bodies, *fixture.agent, app); }
};

} // namespace

// One agent serves the whole test and the calls build on each other: the status is false until
// enable_agent has run, and the user id read later is the one given there. Moving a line can
// change the expected answers.
TEST(AgentCommands, BodiesAnswerWithTheAgentsValuesAndTexts)
{
    Installed i;
    auto& ctx = i.context;
    EXPECT_EQ(answer(i.bodies.check_agent_status(ctx)), "false");
    EXPECT_EQ(answer(i.bodies.enable_agent("u-7", ctx)), "null");
    EXPECT_EQ(answer(i.bodies.check_agent_status(ctx)), "true");
    EXPECT_EQ(answer(i.bodies.get_agent_user_id(ctx)), "\"u-7\"");
    EXPECT_EQ(answer(i.bodies.get_agent_init_data(ctx)), "null");
    EXPECT_EQ(answer(i.bodies.set_active_conversation(std::nullopt, ctx)), "null");
    EXPECT_EQ(answer(i.bodies.set_guidance_active(true, ctx)), "null");
    EXPECT_EQ(answer(i.bodies.companion_ready(ctx)), "null");

    // 0x180000 is Command (0x100000) plus Option (0x80000). option_held answers false here because
    // it wants Option without Command.
    i.fixture.modifiers.set_flags(0x180000);
    EXPECT_EQ(answer(i.bodies.cmd_option_held(ctx)), "true");
    EXPECT_EQ(answer(i.bodies.option_held(ctx)), "false");
    EXPECT_EQ(answer(i.bodies.ctrl_shift_held(ctx)), "false");
    i.fixture.pointer.set_position({ 12.5, -3 });
    // Coordinates go out as doubles, so the whole number -3 is written as -3.0.
    EXPECT_EQ(answer(i.bodies.get_cursor_position(ctx)), "[12.5,-3.0]");
    EXPECT_EQ(answer(i.bodies.refresh_os_cursor(ctx)), "null");

    EXPECT_EQ(
        answer(i.bodies.get_agent_hotkey(ctx)), R"({"cmd":true,"ctrl":false,"shift":true,"alt":false,"code":"Space"})");
    EXPECT_EQ(answer(i.bodies.validate_agent_hotkey({ true, false, false, false, "Space" }, ctx)),
        "error: Cmd+Space is reserved by macOS - pick another combo.");
    EXPECT_EQ(answer(i.bodies.validate_agent_hotkey({ true, false, true, false, "KeyK" }, ctx)), "null");
    // Validation answers null for a usable combination, while setting one answers the shortcut
    // itself, in the same form get_agent_hotkey uses.
    EXPECT_EQ(answer(i.bodies.set_agent_hotkey({ true, false, true, false, "KeyK" }, ctx)),
        R"({"cmd":true,"ctrl":false,"shift":true,"alt":false,"code":"KeyK"})");
    EXPECT_EQ(answer(i.bodies.set_advance_keybind({ true, false, false, false, "ArrowRight" }, ctx)),
        R"({"cmd":true,"ctrl":false,"shift":false,"alt":false,"code":"ArrowRight"})");
    EXPECT_EQ(answer(i.bodies.get_advance_keybind(ctx)),
        R"({"cmd":true,"ctrl":false,"shift":false,"alt":false,"code":"ArrowRight"})");

    // The session-token bodies need the main loop; called here (the fake's main thread) they
    // refuse instead of waiting for themselves.
    EXPECT_EQ(answer(i.bodies.get_session_token(std::nullopt, ctx)),
        "error: the session cookie cannot be reached from the main thread");
    // The blank token is refused before the thread is looked at; otherwise this call would give
    // the main-thread text, like the one above.
    EXPECT_EQ(answer(i.bodies.store_session_token(std::nullopt, " ", ctx)), "error: Missing session token");

    // Bodies of later work keep rejecting with their own name.
    EXPECT_EQ(answer(i.bodies.open_agent_island(std::nullopt, ctx)),
        "error: open_agent_island is not available in this build yet");
}

// Each of these bodies goes through the agent's state, so each has to hand the lock's error to the
// page instead of a default value.
TEST(AgentCommands, ABrokenStateLockReachesThePageAsItsText)
{
    Installed i;
    i.fixture.agent->state().mark_broken();
    auto& ctx = i.context;
    const std::string poisoned = "error: poisoned lock: another task failed inside";
    EXPECT_EQ(answer(i.bodies.enable_agent("x", ctx)), poisoned);
    EXPECT_EQ(answer(i.bodies.get_agent_init_data(ctx)), poisoned);
    EXPECT_EQ(answer(i.bodies.get_agent_hotkey(ctx)), poisoned);
    EXPECT_EQ(answer(i.bodies.get_advance_keybind(ctx)), poisoned);
    // enable_agent failed before it announced anything, so the pages hear of no change that did
    // not happen.
    EXPECT_TRUE(i.fixture.events.events().empty());
}
