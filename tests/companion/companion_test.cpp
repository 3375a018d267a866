// The cursor companion on the fake platform: its size over the monitors, the window it builds and
// the requests that follow in order, the compositor guard, the ready watchdog with one generation
// per opening, closing, focusing the main window, and the input tap asked at each opening.
#include "agent/companion.h"
#include "agent/gesture_watchers.h"
#include "core/log.h"
#include "platform/fake/input_tap_fake.h"
#include "tests/agent/agent_fixture.h"
#include "tests/summon/fake_main_thread.h"

#include <gtest/gtest.h>

#include <cmath>
#include <future>

using namespace orr;
using namespace orr::agent;
using namespace std::chrono_literals;
using platform::MonitorInfo;
using platform::Size;

namespace {

// Kept whole because the tests compare complete log lines, not fragments.
const std::string never_ready_line = "[Zizuza] companion overlay never signalled ready within 8s - closing it so a "
                                     "failed page load can't trap the screen";

// The order of the members matters: each is built from those above it and destroyed before them.
// The runtime uses the clock, the main thread uses the runtime, and the companion holds pointers
// to the agent, the runtime, the main thread's fakes and the monitor.
struct CompanionFixture {
    ScopedLogCapture log;
    ManualClock clock;
    agent::testing::EventRecorder events;
    Agent agent { AgentServices { events.emitter(), nullptr, nullptr, nullptr } };
    platform::fake::FakeInputTapSource taps;
    InputMonitor monitor { agent.flags(), &taps, {} };
    Runtime runtime { clock };
    orr::testing::FakeMainThread main { runtime };
    CursorCompanion companion { AgentWindows { &agent, main.app.get(), &runtime, main.native.get() }, &monitor };

    Result<void> open()
    {
        // Opens from a thread other than the test's own. An opening that takes longer than five
        // seconds is recorded as a failure here, and get then waits for its result.
        auto opening = std::async(std::launch::async, [this] { return companion.open(); });
        EXPECT_EQ(opening.wait_for(5s), std::future_status::ready);
        auto opened = opening.get();
        main.run([] {}); // the posted requests have run
        return opened;
    }
    bool exists()
    {
        return main.run([this] { return main.app->window("cursor-companion") != nullptr; });
    }
    // Closes the window itself without going through the companion's close, so only the destroy
    // handler can react. The window must exist, as the pointer is used unchecked.
    void close_by_hand()
    {
        main.run([this] { (void)main.app->window("cursor-companion")->close(); });
    }
    std::vector<std::string> calls_about(std::string_view label)
    {
        // An empty run first lets requests that were already posted reach the log.
        main.run([] {});
        std::vector<std::string> out;
        for (auto& entry : main.log->entries()) {
            // Keeps the operations on windows and drops the rest of the log, such as window
            // events. The label is matched anywhere in the entry, which is why callers looking for
            // the main window pass it with a leading space.
            bool operation = entry.starts_with("create_window ") || entry.starts_with("native.")
                || (entry.starts_with("window.") && !entry.starts_with("window_event"));
            if (operation && entry.find(label) != std::string::npos)
                out.push_back(entry);
        }
        return out;
    }
    // Moves virtual time on, then lets what the timers posted run.
    void advance(Clock::Duration by)
    {
        clock.advance(by);
        // This is real time, unlike the clock above: the threads the clock has just woken need a
        // moment to post their work before the next line runs it.
        std::this_thread::sleep_for(30ms);
        main.run([] {});
    }
};

} // namespace

TEST(CompanionSize, TheLargestWidthAndHeightOverTheMonitors)
{
    // A size that is not a number fails ordinary comparisons, so it needs a row of its own to show
    // that it neither wins nor spoils the maximum.
    const double nan = std::nan("");
    struct Case {
        const char* name;
        std::vector<MonitorInfo> monitors;
        std::optional<MonitorInfo> primary;
        Size size;
    };
    // Pixels are divided by the scale: 2880 by 1800 at 2 gives 1440 by 900, the same size that is
    // used when there is no monitor at all.
    const MonitorInfo retina { { 2880, 1800 }, 2 };
    // Width and height are taken separately: 2560 by 1440 beside 1080 by 1920 gives 2560 by 1920,
    // a size neither monitor has, so that the overlay is large enough for both. The primary
    // monitor counts only when the list yields no size.
    const Case cases[] = {
        { "1920 x 1080 pixels at 2", { { { 1920, 1080 }, 2 } }, retina, { 960, 540 } },
        { "a wide and a rotated monitor", { { { 2560, 1440 }, 1 }, { { 1080, 1920 }, 1 } }, retina, { 2560, 1920 } },
        { "a monitor that is not a number is skipped", { { { nan, nan }, 1 }, { { 1000, 800 }, 1 } }, retina,
            { 1000, 800 } },
        { "no monitors: the primary one", {}, retina, { 1440, 900 } },
        { "nothing of size: the primary one", { { { 0, 0 }, 1 } }, MonitorInfo { { 1280, 1024 }, 1 }, { 1280, 1024 } },
        { "nothing at all", {}, std::nullopt, { 1440, 900 } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(companion_logical_size(c.monitors, c.primary), c.size);
    }
}

TEST(CursorCompanion, BuildsAClickThroughOverlayAndSetsItUpInOrder)
{
    CompanionFixture f;
    f.main.native->set_monitors({ { { 2560, 1440 }, 1 }, { { 1080, 1920 }, 1 } });
    f.main.native->set_window_number("cursor-companion", 0x2c00007);
    f.agent.flags().companion_ready.store(true); // from an earlier page
    ASSERT_TRUE(f.open().is_ok());

    // The exact order is part of the check. The window number is read before the destroy handler
    // is registered, and the second collection behaviour and the levels come last.
    EXPECT_EQ(f.calls_about("cursor-companion"),
        (std::vector<std::string> {
            "create_window cursor-companion orrivale://localhost/companion.html",
            "window.set_ignore_cursor_events cursor-companion true",
            "native.set_collection_behavior cursor-companion 0x1",
            "native.window_number cursor-companion",
            "native.on_destroyed cursor-companion",
            "native.set_collection_behavior cursor-companion 0x20259",
            "native.set_level cursor-companion 1000",
            "window.set_level cursor-companion 1000",
        }));
    EXPECT_EQ(f.agent.flags().companion_window_id.load(), 0x2c00007u);
    // The opening has to clear the flag; left true by an earlier page, it would make the watchdog
    // take the new page for a ready one.
    EXPECT_FALSE(f.agent.flags().companion_ready.load());
    EXPECT_TRUE(f.taps.wait_creations(1)) << "the opening starts the input tap";

    // Reads the state on the main thread and keeps a copy, so the checks below do not touch the
    // live window.
    platform::WindowSpec spec = f.main.run([&] { return f.main.app->fake_window("cursor-companion")->state(); });
    EXPECT_EQ(spec.title, "Zizuza Companion");
    // The largest width, 2560, and the largest height, 1920, come from different monitors.
    EXPECT_EQ(spec.inner_size, (Size { 2560, 1920 }));
    EXPECT_EQ(spec.position, (platform::Point { 0, 0 }));
    EXPECT_TRUE(spec.visible && spec.transparent && spec.always_on_top && spec.ignore_cursor_events);
    EXPECT_FALSE(spec.resizable || spec.decorations || spec.shadow || spec.focused || spec.background_throttling);
    EXPECT_EQ(spec.level, 1000);
}

TEST(CursorCompanion, OpeningWhileItExistsChangesNothing)
{
    CompanionFixture f;
    ASSERT_TRUE(f.open().is_ok());
    // The tap has to be serving before the second opening, since an opening tries again when the
    // tap has failed, and the count of creations below would then be 2.
    ASSERT_TRUE(f.taps.wait_serving());
    // Set after the first opening, so a second one that cleared it would show in the check below
    // and would let the watchdog close the window.
    f.agent.flags().companion_ready.store(true);
    auto before = f.calls_about("cursor-companion").size();
    ASSERT_TRUE(f.open().is_ok());
    EXPECT_EQ(f.calls_about("cursor-companion").size(), before);
    EXPECT_TRUE(f.agent.flags().companion_ready.load());
    EXPECT_EQ(f.taps.creations(), 1);
    // One watchdog: the page reported ready, so nothing closes at 8 s.
    f.advance(8s);
    EXPECT_TRUE(f.exists());
    EXPECT_TRUE(f.log.lines().empty());
}

TEST(CursorCompanion, RefusesWithoutACompositingManager)
{
    CompanionFixture f;
    // The guard comes before everything else: no window, no input tap and no timer may be left
    // over from a refused opening.
    f.main.native->set_compositing_manager(false);
    auto opened = f.open();
    ASSERT_TRUE(opened.is_error());
    EXPECT_EQ(opened.error().message(), "Failed to create cursor companion window: no compositing manager");
    EXPECT_FALSE(f.exists());
    EXPECT_EQ(f.taps.creations(), 0);
    EXPECT_EQ(f.clock.sleeper_count(), 0u) << "no watchdog";
}

TEST(CursorCompanion, AFailedBuildSaysWhyAndArmsNothing)
{
    CompanionFixture f;
    // The text given here ends up after the fixed prefix of the error, so the caller learns the
    // platform's own reason.
    f.main.app->fail_next("create_window cursor-companion", "no more windows");
    auto opened = f.open();
    ASSERT_TRUE(opened.is_error());
    EXPECT_EQ(opened.error().message(), "Failed to create cursor companion window: no more windows");
    EXPECT_EQ(f.taps.creations(), 0);
    EXPECT_EQ(f.clock.sleeper_count(), 0u);
}

TEST(CompanionWatchdog, ClosesAPageThatNeverReportedReady)
{
    CompanionFixture f;
    f.main.native->set_window_number("cursor-companion", 77);
    ASSERT_TRUE(f.open().is_ok());
    // One millisecond short of the limit the window must still be there; the next step lands on
    // exactly 8 s and closes it.
    f.advance(7999ms);
    EXPECT_TRUE(f.exists());
    f.advance(1ms);
    EXPECT_FALSE(f.exists());
    EXPECT_EQ(f.log.lines(), std::vector<std::string> { never_ready_line });
    // A close by the watchdog clears the window number too, so captures do not go on leaving out a
    // window that is gone.
    EXPECT_EQ(f.agent.flags().companion_window_id.load(), 0u);
}

TEST(CompanionWatchdog, LeavesAReadyPageAndAClosedCompanionAlone)
{
    {
        // The two blocks have a fixture each, so the second starts with a fresh clock and an empty
        // log. In both, 3 s and 5 s add up to the moment the watchdog wakes.
        CompanionFixture f;
        ASSERT_TRUE(f.open().is_ok());
        f.advance(3s);
        f.agent.companion_ready();
        f.advance(5s);
        EXPECT_TRUE(f.exists());
        EXPECT_TRUE(f.log.lines().empty());
    }
    {
        CompanionFixture f;
        ASSERT_TRUE(f.open().is_ok());
        f.advance(3s);
        ASSERT_TRUE(f.companion.close().is_ok());
        // Lets the posted close finish before time moves on, so the watchdog finds no window.
        f.main.run([] {});
        f.advance(5s);
        EXPECT_FALSE(f.exists());
        EXPECT_TRUE(f.log.lines().empty());
    }
}

TEST(CompanionWatchdog, AReopenedCompanionGetsItsOwnFullEightSeconds)
{
    // The first opening is at 0 s and its watchdog wakes at 8 s. The second is at 3 s and is due
    // at 11 s: 3 s, 5 s and 2999 ms reach 10.999 s, and the last millisecond closes it. Without a
    // generation per opening, the first watchdog would close the second window after only 5 s.
    CompanionFixture f;
    ASSERT_TRUE(f.open().is_ok());
    f.advance(3s);
    ASSERT_TRUE(f.companion.close().is_ok());
    f.main.run([] {});
    ASSERT_TRUE(f.open().is_ok());
    // The first opening's watchdog wakes now and leaves the new window alone.
    f.advance(5s);
    EXPECT_TRUE(f.exists());
    EXPECT_TRUE(f.log.lines().empty());
    // The second one closes it at its own 8 s.
    f.advance(2999ms);
    EXPECT_TRUE(f.exists());
    f.advance(1ms);
    EXPECT_FALSE(f.exists());
    EXPECT_EQ(f.log.lines(), std::vector<std::string> { never_ready_line });
}

TEST(CursorCompanion, CloseClearsTheNumberWithOrWithoutACompanion)
{
    CompanionFixture f;
    // A number without a window: close must still reset it and answer with null, not with an
    // error.
    f.agent.flags().companion_window_id.store(5);
    EXPECT_EQ(f.companion.close().value(), json(nullptr));
    EXPECT_EQ(f.agent.flags().companion_window_id.load(), 0u);

    f.main.native->set_window_number("cursor-companion", 9);
    ASSERT_TRUE(f.open().is_ok());
    EXPECT_EQ(f.agent.flags().companion_window_id.load(), 9u);
    EXPECT_EQ(f.companion.close().value(), json(nullptr));
    EXPECT_EQ(f.agent.flags().companion_window_id.load(), 0u);
    EXPECT_FALSE(f.exists());
}

TEST(CursorCompanion, AWindowThatGoesByOtherMeansTakesItsNumberAlong)
{
    CompanionFixture f;
    f.main.native->set_window_number("cursor-companion", 41);
    ASSERT_TRUE(f.open().is_ok());
    f.close_by_hand();
    EXPECT_EQ(f.agent.flags().companion_window_id.load(), 0u);

    // The destroy of an older window never clears a newer window's number.
    ASSERT_TRUE(f.open().is_ok());
    // Plays the part of a newer window's number. The window being closed was registered as 41,
    // which no longer matches the stored 42, so its destroy handler has to leave the flag alone.
    f.agent.flags().companion_window_id.store(42);
    f.close_by_hand();
    EXPECT_EQ(f.agent.flags().companion_window_id.load(), 42u);
}

TEST(CursorCompanion, ANativeWindowThatCannotBeHadIsLogged)
{
    CompanionFixture f;
    // Without a native window there is no number to store, but the opening still succeeds and the
    // window stays; the trouble shows only in the log.
    f.main.native->withhold_native("cursor-companion");
    ASSERT_TRUE(f.open().is_ok());
    EXPECT_TRUE(f.exists());
    EXPECT_EQ(f.log.lines(),
        std::vector<std::string> { "[Agent] ns_window() failed on main thread: the window has no native window" });
    EXPECT_EQ(f.agent.flags().companion_window_id.load(), 0u);
}

TEST(CursorCompanion, EachOpeningRetriesATapThatFailed)
{
    CompanionFixture f;
    f.taps.refuse(true);
    ASSERT_TRUE(f.open().is_ok());
    ASSERT_TRUE(f.taps.wait_creations(1));
    // Waits up to about a second, 500 times 2 ms, until the monitor has noticed the refusal. While
    // it still counts as started, the next opening would have no reason to try again.
    for (int i = 0; i < 500 && f.monitor.started(); ++i)
        std::this_thread::sleep_for(2ms);
    ASSERT_TRUE(f.companion.close().is_ok());
    f.main.run([] {});
    f.taps.refuse(false);
    ASSERT_TRUE(f.open().is_ok());
    EXPECT_TRUE(f.taps.wait_serving());
    // One creation was refused and one is serving.
    EXPECT_EQ(f.taps.creations(), 2);
}

TEST(FocusMainWindow, ShowsUnminimisesAndFocusesInThatOrder)
{
    CompanionFixture f;
    // A missing main window is not an error: the answer is null either way, and no window is
    // created.
    EXPECT_EQ(f.companion.focus_main_window().value(), json(nullptr));
    EXPECT_TRUE(f.calls_about(" main").empty()) << "no main window: nothing happens";

    // The window is created on the main thread, as the other window operations in this fixture
    // are.
    f.main.run([&] {
        platform::WindowSpec spec;
        spec.label = "main";
        return f.main.app->create_window(spec).is_ok();
    });
    EXPECT_EQ(f.companion.focus_main_window().value(), json(nullptr));
    EXPECT_EQ(f.calls_about(" main"),
        (std::vector<std::string> {
            "create_window main orrivale://localhost/index.html",
            "window.show main",
            "window.unminimize main",
            "window.focus main",
        }));
}

TEST(CompanionCommands, TheBodiesAnswerAsTheOperationsDo)
{
    CompanionFixture f;
    GestureWatcherPorts ports;
    ports.agent = &f.agent;
    ports.runtime = &f.runtime;
    GestureWatchers watchers(ports);
    CommandBodies bodies;
    install_companion_commands(bodies, f.companion, watchers);
    // The reply handle throws its outcome away, because the test takes the outcome from what each
    // body returns.
    CommandContext context { "test", "companion", nullptr, nullptr, nullptr, ReplyHandle([](ReplyOutcome) {}) };

    // Puts a value straight into the watchers' locked slot. Taking it also empties it, so the
    // first call gives the point and the second gives null.
    ASSERT_TRUE(watchers.coach_stuck_for_testing().with_lock("", [](auto& v) { v = CoachStuck { 7, 8.5 }; }).is_ok());
    EXPECT_EQ(dump_json(bodies.take_coach_stuck(context).take_outcome().value()), R"({"x":7.0,"y":8.5})");
    EXPECT_EQ(dump_json(bodies.take_coach_stuck(context).take_outcome().value()), "null");

    f.main.native->set_compositing_manager(false);
    // Runs on another thread for the same reason as the fixture's open, which cannot be used here
    // because the command body itself is under test.
    auto refused
        = std::async(std::launch::async, [&] { return bodies.open_cursor_companion(context).take_outcome(); }).get();
    ASSERT_TRUE(refused.is_error());
    EXPECT_EQ(refused.error().message(), "Failed to create cursor companion window: no compositing manager");
    // Nothing was opened and there is no main window, and both commands still answer with null.
    EXPECT_EQ(dump_json(bodies.close_cursor_companion(context).take_outcome().value()), "null");
    EXPECT_EQ(dump_json(bodies.focus_main_window(context).take_outcome().value()), "null");
}
