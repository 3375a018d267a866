/*
 * Runs whole start-ups against the recording fake and judges them by the exit status, the call log
 * and values copied out of hooks. A test takes the parts from RecordedStartup, installs a set-up
 * step or wraps a part, and moves the parts into run_application, which comes back after the loop
 * has ended. The hooks capture the fixture and the test's locals by reference, so these must be
 * declared before the run and outlive it. Anything owned by the application has to be read inside
 * a hook, because the fake lives only while run_application does.
 */
#include "startup_fixture.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <pthread.h>

#include <atomic>
#include <thread>

using namespace orr;
using namespace orr::shell;
using orr::shell::testing::RecordedStartup;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

namespace {

// Installs a body for every set-up step that records its name.
void record_every_step(RecordedStartup& startup, StartupParts& parts)
{
    // The step is captured by value since the loop variable is gone by the time the hook runs,
    // while the fixture is captured by reference and must outlive the start-up.
    for (auto step : setup_step_order) {
        auto installed = parts.setup.install(step, [&startup, step](AppHandle&) -> Result<void> {
            startup.log->record("setup " + std::string(step));
            return {};
        });
        // A failed ASSERT returns from this helper only. The calling test goes on, and the missing
        // step then shows up as a gap in its log.
        ASSERT_TRUE(installed.is_ok());
    }
}

} // namespace

TEST(StartupOrder, RunsEveryStepInItsPlaceFromStateToTheEndOfTheLoop)
{
    // No hook here asks for an exit, so the run relies on the fake ending its loop by itself when
    // idle, which gives status 0.
    RecordedStartup startup;
    auto parts = startup.parts();
    record_every_step(startup, parts);

    int status = run_application(std::move(parts));

    EXPECT_EQ(status, 0);
    // The whole log is compared, in order, so an extra, missing or moved entry fails the test. A
    // new part of start-up that records itself needs its place in this list.
    EXPECT_THAT(startup.log->entries(),
        ElementsAreArray(std::vector<std::string> {
            "state AgentState",
            "state LocalIntegrationState",
            "context.build",
            "app.create",
            "app.set_window_event_handler",
            "command_handler.install",
            // User scripts must be in place before the first window loads its page.
            "plugin.prepare_web_views opener",
            "plugin.prepare_web_views dialog",
            "plugin.prepare_web_views global-shortcut",
            "plugin.prepare_web_views update-bridge",
            "loop.run",
            "run_event ready",
            // The web view and its page load first; everything that can overlap them starts after.
            "create_window main orrivale://localhost/index.html",
            "webview.load main orrivale://localhost/index.html",
            "plugin.initialise opener",
            "plugin.initialise dialog",
            "plugin.initialise global-shortcut",
            "plugin.initialise update-bridge",
            "setup menu bar",
            "setup pinch zoom",
            "setup notifications",
            "setup tray",
            "setup agent shortcut",
            "setup cmd-option watcher",
            "setup ctrl-shift hold watcher",
            "setup local-integration sync",
            "run_event exit_requested",
            "run_event exit",
            "loop.end 0",
            "app.shut_down",
        }));
}

TEST(StartupOrder, ConfiguredMainWindowExistsWithItsSpecWhenTheSetUpHookRuns)
{
    RecordedStartup startup;
    auto parts = startup.parts();
    // Filled inside the hook with a copy of the window's state. It stays empty if the step never
    // ran or found no main window, which the ASSERT below reports before anything is dereferenced.
    std::optional<platform::WindowSpec> seen;
    std::vector<std::string> labels;
    ASSERT_TRUE(parts.setup
                    .install(setup_step::pinch_zoom,
                        [&](AppHandle& handle) -> Result<void> {
                            // By this step the configured window must already exist, because pinch
                            // zoom comes after window creation and plugin initialisation in the
                            // start-up order.
                            labels = handle.app.window_labels();
                            if (auto main = startup.app->fake_window("main"))
                                seen = main->state();
                            return {};
                        })
                    .is_ok());

    ASSERT_EQ(run_application(std::move(parts)), 0);

    EXPECT_THAT(labels, ElementsAre("main"));
    ASSERT_TRUE(seen.has_value());
    EXPECT_EQ(seen->url, "/index.html");
    EXPECT_EQ(seen->title, "Orrivale");
    EXPECT_EQ(seen->inner_size, (platform::Size { 1200, 800 }));
    EXPECT_TRUE(seen->visible);
    EXPECT_TRUE(seen->focused);
    EXPECT_TRUE(seen->decorations);
    EXPECT_TRUE(seen->resizable);
    EXPECT_FALSE(seen->transparent);
    EXPECT_FALSE(seen->always_on_top);
    EXPECT_EQ(seen->level, platform::window_level::normal);
}

TEST(StartupOrder, ManagedStateIsRegisteredOnceAndReachableByType)
{
    RecordedStartup startup;
    auto parts = startup.parts();
    std::vector<std::string> names;
    bool agent_found = false;
    ASSERT_TRUE(parts.setup
                    .install(setup_step::menu_bar,
                        [&](AppHandle& handle) -> Result<void> {
                            // Copied out here because the managed state is reached through the
                            // handle, which is given to the hook and not to the test body.
                            names = handle.state.names();
                            agent_found = handle.state.get<orr::shell::testing::AgentStateForTest>() != nullptr;
                            return {};
                        })
                    .is_ok());

    ASSERT_EQ(run_application(std::move(parts)), 0);
    EXPECT_THAT(names, ElementsAre("AgentState", "LocalIntegrationState"));
    EXPECT_TRUE(agent_found);

    // A container of its own shows the rule without an application: a type can be managed once.
    // The second int is refused, the message names the refused entry and the first value, 1, stays
    // in place. A type never registered gives a null pointer.
    ManagedState state;
    ASSERT_TRUE(state.manage(std::make_shared<int>(1), "first").is_ok());
    auto second = state.manage(std::make_shared<int>(2), "second");
    ASSERT_TRUE(second.is_error());
    EXPECT_EQ(second.error().message(), "state `second` is already managed");
    EXPECT_EQ(*state.get<int>(), 1);
    EXPECT_EQ(state.get<double>(), nullptr);
}

TEST(ContextThread, BuildsOnANamedThreadWithAnEightMebibyteStackAndIsJoinedFirst)
{
    RecordedStartup startup;
    auto parts = startup.parts();
    // Starts at 0 so that a failed attribute query makes the size checks fail and cannot pass
    // unnoticed.
    size_t stack_size = 0;
    char name[32] = {};
    std::thread::id builder_thread;
    // The fixture's builder is kept and called at the end of the wrapper, so context.build is
    // still recorded and the real context still returned.
    auto build = parts.build_context;
    parts.build_context = [&, build] {
        pthread_attr_t attributes;
        // Asks about the calling thread, so it has to run inside the builder. The attribute object
        // is destroyed only when the query succeeded and so initialised it.
        if (pthread_getattr_np(pthread_self(), &attributes) == 0) {
            pthread_attr_getstacksize(&attributes, &stack_size);
            pthread_attr_destroy(&attributes);
        }
        pthread_getname_np(pthread_self(), name, sizeof name);
        // These are plain variables written on another thread. Reading them after the run is sound
        // because that thread is joined before the application is created.
        builder_thread = std::this_thread::get_id();
        return build();
    };

    ASSERT_EQ(run_application(std::move(parts)), 0);

    EXPECT_EQ(stack_size, 8u * 1024 * 1024);
    EXPECT_EQ(stack_size, context_thread_stack_size);
    EXPECT_STREQ(name, "gen-context");
    EXPECT_NE(builder_thread, std::this_thread::get_id());
    // Joined before the application exists: nothing else happened in between.
    auto entries = startup.log->entries();
    // The entry directly after context.build must be app.create, so anything recorded while the
    // builder thread was still running would break the pair.
    auto built = std::find(entries.begin(), entries.end(), "context.build");
    ASSERT_NE(built, entries.end());
    EXPECT_EQ(*(built + 1), "app.create");
}

TEST(LoopEnd, ExitAndRestartEndTheLoopAndOnlyARestartStartsTheExecutableAgain)
{
    struct Case {
        const char* name;
        std::function<void(platform::App&)> end_loop;
        // Null means that the relaunch is left to succeed. Otherwise the text is the error the
        // fake gives for it, and the expected status turns from 0 to 1.
        const char* relaunch_failure;
        int expected_status;
        bool expect_relaunch;
    };
    const Case cases[] = {
        { "tray quit", [](platform::App& app) { app.exit(0); }, nullptr, 0, false },
        { "exit with a status", [](platform::App& app) { app.exit(3); }, nullptr, 3, false },
        { "restart", [](platform::App& app) { app.restart(); }, nullptr, 0, true },
        { "restart that cannot start the executable", [](platform::App& app) { app.restart(); }, "no such file", 1,
            true },
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        RecordedStartup startup;
        startup.configure_app = [&](platform::fake::FakeApp& app) {
            // With idle exit on, the loop could end by itself with status 0, and the test could
            // not tell that from the requested ending.
            app.set_exit_when_idle(false);
            if (test.relaunch_failure)
                app.fail_next("relaunch", test.relaunch_failure);
        };
        auto parts = startup.parts();
        // The posted closure runs after the hook has returned and still refers to the handle, so
        // the AppHandle has to live as long as the loop.
        ASSERT_TRUE(parts.setup
                        .install(setup_step::tray,
                            [&](AppHandle& handle) -> Result<void> {
                                // Ends the loop later, from inside it, as the tray's quit item or restart_app would.
                                handle.app.post_main([&handle, &test] { test.end_loop(handle.app); });
                                return {};
                            })
                        .is_ok());

        EXPECT_EQ(run_application(std::move(parts)), test.expected_status);
        auto ending = startup.log->entries_starting_with("app.");
        // Guards the index size() - 2 below, which would wrap round for a shorter list.
        ASSERT_GE(ending.size(), 2u);
        // The relaunch must come after the shutdown. A relaunch that fails is recorded too, so the
        // last two cases expect the same ending.
        if (test.expect_relaunch) {
            EXPECT_EQ(ending[ending.size() - 2], "app.shut_down");
            EXPECT_EQ(ending.back(), "app.relaunch");
        } else {
            EXPECT_EQ(ending.back(), "app.shut_down");
        }
    }
}

TEST(LoopEvents, ReopenAndWindowEventsReachTheirHooksAndWorkersReachTheMainLoop)
{
    RecordedStartup startup;
    startup.configure_app = [](platform::fake::FakeApp& app) { app.set_exit_when_idle(false); };
    auto parts = startup.parts();
    std::atomic<bool> ran_on_main { false };
    ASSERT_TRUE(parts.setup
                    .install(setup_step::local_integration_sync,
                        [&](AppHandle& handle) -> Result<void> {
                            // The main window exists by this step, so fake_window("main") can be
                            // dereferenced, and the hook log must show the reopen before the focus
                            // loss.
                            auto* fake = startup.app;
                            fake->request_reopen();
                            fake->fake_window("main")->send_event(platform::WindowEventKind::FocusLost);
                            // A worker reaches the loop only through the runtime's poster, which start-up installed.
                            handle.runtime.spawn([&handle, &ran_on_main] {
                                // Two hops: the spawned job runs on a worker, and its post brings
                                // the inner function to the main loop. That function's exit(0) is
                                // what ends the run, since idle exit is off.
                                handle.runtime.post_main([&handle, &ran_on_main] {
                                    ran_on_main = handle.app.is_main_thread();
                                    handle.app.exit(0);
                                });
                            });
                            return {};
                        })
                    .is_ok());

    ASSERT_EQ(run_application(std::move(parts)), 0);
    // Starts as false, so true proves both that the posted function ran and that it ran on the
    // main thread.
    EXPECT_TRUE(ran_on_main);
    EXPECT_THAT(startup.log->entries_starting_with("hook."), ElementsAre("hook.reopen", "hook.window_event main"));
}
