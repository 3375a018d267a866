// Every start-up failure that ends the process: its exact line on standard error, nothing else
// printed, and status 101.
#include "startup_fixture.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <stdexcept>

using namespace orr;
using namespace orr::shell;
using orr::shell::testing::RecordedStartup;

namespace {

// A part that must not be reached after the failure prints this, which the exact-match on
// standard error would then show.
void print_reached(const char* what)
{
    std::fprintf(stderr, "reached %s\n", what);
}

// One failure: arrange spoils a start-up that would otherwise work, and expected_stderr is the
// whole output, final newline included. The startup is passed along with its parts because some
// failures are set on the fake application.
struct FatalCase {
    const char* name;
    std::function<void(RecordedStartup&, StartupParts&)> arrange;
    std::string expected_stderr;
};

// Makes the application build announce itself and then go on as before, so a start-up that
// continues past the failure adds a line to standard error.
void mark_window_and_steps(StartupParts& parts)
{
    // The original function is copied before it is replaced, and captured by value because the
    // parts are later moved into run_application.
    auto create = parts.create_app;
    parts.create_app = [create](const context::ApplicationContext& context) {
        print_reached("the application build");
        return create(context);
    };
}

} // namespace

TEST(StartupFatalDeathTest, EachFailureWritesOneExactLineAndExitsWith101)
{
    // This style runs the test program afresh for each child process instead of only forking,
    // which matters because start-up creates threads.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const FatalCase cases[] = {
        { "context builder throws",
            [](RecordedStartup&, StartupParts& parts) {
                // The line break inside the exception text must come out as a space, which keeps
                // the report on one line.
                parts.build_context
                    = []() -> context::ApplicationContext { throw std::runtime_error("bad literal\nin table"); };
                mark_window_and_steps(parts);
            },
            "the generated application context panicked during creation: bad literal in table\n" },
        { "context thread cannot be created",
            [](RecordedStartup&, StartupParts& parts) {
                // No machine maps a stack this large, so the thread cannot start.
                parts.context_stack_size = size_t(1) << 60;
                // Reached only if the thread starts after all. The expected text names 8MiB
                // although 2^60 bytes are asked for, so its size does not follow
                // context_stack_size.
                parts.build_context = []() -> context::ApplicationContext {
                    print_reached("the context builder");
                    return context::make_application_context(fixture_assets());
                };
            },
            "unable to create thread with 8MiB stack\n" },
        { "platform back-end cannot start",
            [](RecordedStartup&, StartupParts& parts) {
                parts.create_app = [](const context::ApplicationContext&) -> Result<std::unique_ptr<platform::App>> {
                    return Error("cannot open the X11 display (is DISPLAY set?)");
                };
            },
            "error while building the application: cannot open the X11 display (is DISPLAY set?)\n" },
        { "a plugin fails to initialise",
            [](RecordedStartup&, StartupParts& parts) {
                // The error gains the plugin's name and then the build prefix. The global shortcut
                // plugin is initialised after this one, so its marker shows whether start-up
                // stopped.
                parts.dialog.initialise = [](AppHandle&) -> Result<void> { return Error("no portal"); };
                parts.global_shortcut.initialise = [](AppHandle&) -> Result<void> {
                    print_reached("the next plugin");
                    return {};
                };
            },
            "error while building the application: plugin dialog: no portal\n" },
        { "the main window cannot be created",
            [](RecordedStartup& startup, StartupParts& parts) {
                // The main window is created before the set-up hook runs, so the menu bar step
                // must stay silent and the message lacks the words about the hook.
                startup.configure_app
                    = [](platform::fake::FakeApp& app) { app.fail_next("create_window main", "no visual"); };
                (void)parts.setup.install(setup_step::menu_bar, [](AppHandle&) -> Result<void> {
                    print_reached("the set-up hook");
                    return {};
                });
            },
            "Failed to setup app: no visual\n" },
        { "a set-up step fails",
            [](RecordedStartup&, StartupParts& parts) {
                (void)parts.setup.install(setup_step::tray,
                    [](AppHandle&) -> Result<void> { return Error("no status notifier").with_context("tray icon"); });
                (void)parts.setup.install(setup_step::agent_shortcut, [](AppHandle&) -> Result<void> {
                    // The shortcut step follows the tray step in the fixed order. The message
                    // grows from the inside out: "no status notifier", then "tray icon: " before
                    // it, then the hook's and the set-up prefixes.
                    print_reached("the step after the failure");
                    return {};
                });
            },
            "Failed to setup app: error encountered during setup hook: tray icon: no status notifier\n" },
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        // The block runs in the child process, so every case starts from a new RecordedStartup. If
        // run_application returned, the extra line and status 0 would fail both checks. StrEq
        // compares the complete output, where a plain string would be taken as a pattern to search
        // for.
        EXPECT_EXIT(
            {
                RecordedStartup startup;
                auto parts = startup.parts();
                test.arrange(startup, parts);
                run_application(std::move(parts));
                std::fputs("run_application returned\n", stderr);
                std::exit(0);
            },
            ::testing::ExitedWithCode(101), ::testing::StrEq(test.expected_stderr));
    }
}

TEST(StartupFatalDeathTest, FatalWritesItsMessageAsOneLine)
{
    // The argument has no line break, so the one expected at the end is added by fatal itself.
    EXPECT_EXIT(fatal("Failed to setup app: x"), ::testing::ExitedWithCode(fatal_exit_status),
        ::testing::StrEq("Failed to setup app: x\n"));
}
