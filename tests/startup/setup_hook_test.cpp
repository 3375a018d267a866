/*
 * Checks how SetupHook accepts, orders and runs start-up steps. Each test installs bodies made by
 * recording(), which append a name to a vector owned by the test, and then compares that vector or
 * the hook's own list with the expected order. run() needs an AppHandle, which no_handle()
 * supplies from objects shared by the tests that call it.
 */
#include "core/runtime.h"
#include "lib/shell/setup_hook.h"
#include "lib/shell/startup.h"
#include "orr_fixture_assets.h"
#include "platform/fake/fake_app.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

using namespace orr;
using namespace orr::shell;
using ::testing::ElementsAre;

namespace {

// The steps here never use the handle, but the hook hands them a real one.
AppHandle& no_handle()
{
    // These statics are built once, on the first call, and the handle comes last because it takes
    // the others as arguments.
    static platform::fake::FakeApp app;
    static ManagedState state;
    static const context::ApplicationContext context = context::make_application_context(fixture_assets());
    static Runtime runtime;
    static AppHandle handle { app, state, context, runtime, {}, {} };
    return handle;
}

// The vector is captured by reference and must outlive every run of the step; the name and outcome
// are copied. Without an outcome the step succeeds.
SetupStep recording(std::vector<std::string>& ran, std::string name, Result<void> outcome = {})
{
    return [&ran, name, outcome](AppHandle&) {
        // Recorded before the outcome is returned, so a failing step shows up in the list as well.
        ran.push_back(name);
        return outcome;
    };
}

} // namespace

TEST(SetupHook, RunsInstalledStepsInTheFixedOrderWhateverTheInstallOrder)
{
    SetupHook hook;
    std::vector<std::string> ran;
    ASSERT_TRUE(hook.install(setup_step::local_integration_sync, recording(ran, "sync")).is_ok());
    ASSERT_TRUE(hook.install(setup_step::tray, recording(ran, "tray")).is_ok());
    ASSERT_TRUE(hook.install(setup_step::menu_bar, recording(ran, "menu")).is_ok());
    ASSERT_TRUE(hook.install(setup_step::coach_stuck_watcher, recording(ran, "hold")).is_ok());
    ASSERT_TRUE(hook.install(setup_step::cmd_option_watcher, recording(ran, "chord")).is_ok());

    // The hook lists its own step names, not the short labels given to recording(): the step
    // recorded as "hold" is listed as "ctrl-shift hold watcher".
    EXPECT_THAT(hook.installed_steps(),
        ElementsAre("menu bar", "tray", "cmd-option watcher", "ctrl-shift hold watcher", "local-integration sync"));
    ASSERT_TRUE(hook.run(no_handle()).is_ok());
    EXPECT_THAT(ran, ElementsAre("menu", "tray", "chord", "hold", "sync"));
}

TEST(SetupHook, StopsAtTheFirstFailureAndHandsItsErrorBack)
{
    SetupHook hook;
    std::vector<std::string> ran;
    ASSERT_TRUE(hook.install(setup_step::notifications, recording(ran, "notifications")).is_ok());
    ASSERT_TRUE(
        hook.install(setup_step::agent_shortcut, recording(ran, "shortcut", Error("key held elsewhere"))).is_ok());
    ASSERT_TRUE(hook.install(setup_step::cmd_option_watcher, recording(ran, "chord")).is_ok());

    auto result = hook.run(no_handle());
    ASSERT_TRUE(result.is_error());
    // The step's message comes back unchanged, with no prefix from the hook.
    EXPECT_EQ(result.error().message(), "key held elsewhere");
    EXPECT_THAT(ran, ElementsAre("notifications", "shortcut"));
}

TEST(SetupHook, RefusesUnknownRepeatedAndEmptySteps)
{
    struct Case {
        const char* step;
        bool with_body;
        const char* expected;
    };
    // Each row breaks one rule. "tray" is refused only because it is installed just below, and
    // "pinch zoom" is a known name, so its missing body is what gets reported.
    const Case cases[] = {
        { "window menu", true, "unknown set-up step `window menu`" },
        { "tray", true, "set-up step `tray` is already installed" },
        { "pinch zoom", false, "set-up step `pinch zoom` has no body" },
    };
    SetupHook hook;
    std::vector<std::string> ran;
    ASSERT_TRUE(hook.install(setup_step::tray, recording(ran, "tray")).is_ok());
    for (const auto& test : cases) {
        SCOPED_TRACE(test.step);
        auto result = hook.install(test.step, test.with_body ? recording(ran, "x") : SetupStep {});
        ASSERT_TRUE(result.is_error());
        EXPECT_EQ(result.error().message(), test.expected);
    }
    // Refused installs leave the list as it was, with the first "tray" still in place.
    EXPECT_THAT(hook.installed_steps(), ElementsAre("tray"));
}
