// The island window on the fake platform: its size, the window it builds and the main-thread
// set-up that follows, replacing an island that is still open, the compositor guard, closing and
// floating it, and its window number when it goes.
#include "agent/island.h"
#include "core/log.h"
#include "fake_main_thread.h"
#include "tests/agent/agent_fixture.h"

#include <gtest/gtest.h>

#include <future>

using namespace orr;
using namespace orr::agent;
using namespace std::chrono_literals;
using platform::MonitorInfo;
using platform::Size;

namespace {

// The declaration order matters: members are destroyed in reverse, so the main thread is stopped
// and joined first, while the runtime, the agent and the clock it may still use exist.
struct IslandFixture {
    ScopedLogCapture quiet;
    ManualClock clock;
    agent::testing::EventRecorder events;
    Agent agent { AgentServices { events.emitter(), nullptr, nullptr, nullptr } };
    Runtime runtime { clock };
    orr::testing::FakeMainThread main { runtime };

    AgentWindows windows() { return { &agent, main.app.get(), &runtime, main.native.get() }; }

    // Opening waits for the main loop and for the manual clock, which the test thread drives, so
    // it needs a thread of its own. The future comes from std::async, and its destructor waits
    // until the opening has returned.
    std::future<Result<void>> open(AgentInitData init, uint64_t summon = 1, uint32_t event_time = 0)
    {
        return std::async(std::launch::async,
            [this, init, summon, event_time] { return open_island_window(windows(), init, summon, event_time); });
    }
    // Makes a plain window with the island's label, without the set-up that a real opening adds.
    // The pointer is given back so that a test can close it at a chosen moment.
    std::shared_ptr<platform::Window> open_old_island()
    {
        return main.run([this] {
            platform::WindowSpec spec;
            spec.label = "agent-island";
            return main.app->create_window(spec).value();
        });
    }
    // The calls that concern the island, in order; once the posted set-up has run.
    std::vector<std::string> island_calls()
    {
        // An empty call that goes through the main loop and is waited for. Work posted to the loop
        // before it has run when it returns, so the log is complete up to here.
        main.run([] {});
        std::vector<std::string> out;
        for (auto& entry : main.log->entries()) {
            // Keeps creations, native calls and calls on the window, and leaves out page loads and
            // window events, which are not operations of the code under test.
            bool operation = entry.starts_with("create_window ") || entry.starts_with("native.")
                || (entry.starts_with("window.") && !entry.starts_with("window_event"));
            if (operation && entry.find("agent-island") != std::string::npos)
                out.push_back(entry);
        }
        return out;
    }
    // Copies the context under the state's lock. It needs a working lock, so the case that marks
    // the lock as broken does not call it.
    std::optional<AgentInitData> pending()
    {
        auto state = agent.state().lock(poisoned_lock_message);
        return state.value()->pending_init_data;
    }
};

// The context as it stands before the background work: the status is "pending", and there is no
// screenshot or page text yet.
AgentInitData first_version()
{
    return { "user-1", "selected words", std::nullopt, std::nullopt, "pending", "https://example.com/", std::nullopt };
}

template <typename T> bool finishes_now(std::future<T>& future)
{
    // A zero wait only asks whether the result is there, without giving the other thread time.
    return future.wait_for(0ms) == std::future_status::ready;
}

template <typename T> bool finishes(std::future<T>& future)
{
    // Bounded in real time, because virtual time stands still unless the test advances it. A stuck
    // opening is thus reported after five seconds.
    return future.wait_for(5s) == std::future_status::ready;
}

// Physical size divided by the scale: 2560 x 1664 at 2 gives 1280 x 832, and at scale 1 the size
// is unchanged. Without a primary monitor the size falls back to 1440 x 900.
TEST(IslandSize, ThePrimaryMonitorInLogicalPoints)
{
    struct Case {
        const char* name;
        std::optional<MonitorInfo> monitor;
        Size size;
    };
    const Case cases[] = {
        { "2880 x 1800 at 2", MonitorInfo { { 2880, 1800 }, 2 }, { 1440, 900 } },
        { "2560 x 1664 at 2", MonitorInfo { { 2560, 1664 }, 2 }, { 1280, 832 } },
        { "3024 x 1964 at 2", MonitorInfo { { 3024, 1964 }, 2 }, { 1512, 982 } },
        { "1920 x 1080 at 1", MonitorInfo { { 1920, 1080 }, 1 }, { 1920, 1080 } },
        { "no primary monitor", std::nullopt, { 1440, 900 } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(island_logical_size(c.monitor), c.size);
    }
}

TEST(IslandWindow, BuildsTheWindowThenSetsItUpOnTheMainThreadInOrder)
{
    IslandFixture f;
    // Has to be set before the opening, because the set-up on the main thread asks for the number
    // and stores it.
    f.main.native->set_window_number("agent-island", 0x2a00001);
    ScopedLogCapture log;
    auto opened = f.open(first_version(), 7, 123456);
    ASSERT_TRUE(finishes(opened)) << "no island was open, so nothing is waited for";
    ASSERT_TRUE(opened.get().is_ok());

    // The order is part of the check. The number is read and the destruction callback registered
    // before the window is raised, and the event time 123456 passed to the opening arrives in the
    // call that takes the focus.
    EXPECT_EQ(f.island_calls(),
        (std::vector<std::string> {
            "create_window agent-island orrivale://localhost/island.html",
            "native.window_number agent-island",
            "native.on_destroyed agent-island",
            "native.set_collection_behavior agent-island 0x20159",
            "native.set_level agent-island 50",
            "window.set_level agent-island 50",
            "native.make_key_and_order_front agent-island 123456",
            "window.focus agent-island",
        }));
    EXPECT_EQ(log.lines(), (std::vector<std::string> { "[Agent] Screen logical size: 1440x900" }));
    // The posted set-up writes this number, so it can be read here only because island_calls()
    // above has waited for that set-up.
    EXPECT_EQ(f.agent.flags().island_window_id.load(), 0x2a00001u);
    EXPECT_EQ(f.pending(), first_version());

    platform::WindowSpec spec = f.main.run([&] { return f.main.app->fake_window("agent-island")->state(); });
    EXPECT_EQ(spec.title, "Orrivale Agent");
    EXPECT_EQ(spec.url, "/island.html");
    EXPECT_EQ(spec.inner_size, (Size { 1440, 900 }));
    EXPECT_EQ(spec.position, (platform::Point { 0, 0 }));
    EXPECT_TRUE(spec.resizable && spec.visible && spec.transparent && spec.always_on_top && spec.focused
        && spec.accept_first_mouse);
    EXPECT_FALSE(spec.decorations || spec.shadow || spec.ignore_cursor_events);
}

TEST(IslandWindow, AnIslandStillOpenIsClosedAndTheNewOneBuilt100msLater)
{
    IslandFixture f;
    // The two islands get different numbers, 11 and 12, so a number left over from the first
    // cannot pass for the second.
    f.main.native->set_window_number("agent-island", 11);
    auto first = f.open(first_version(), 1);
    ASSERT_TRUE(finishes(first));
    f.main.native->set_window_number("agent-island", 12);

    auto second = f.open(first_version(), 2);
    // The clock may be advanced only once the opening is asleep on it. Advanced earlier, the 100
    // ms would be counted from a later moment and the opening would sleep on.
    ASSERT_TRUE(f.clock.wait_for_sleepers(1));
    EXPECT_EQ(f.island_calls().back(), "window.close agent-island") << "closed, and nothing built yet";
    EXPECT_EQ(f.agent.flags().island_window_id.load(), 0u) << "the old island's number went with it";
    f.clock.advance(99ms);
    // 99 of the 100 ms have passed. The 50 ms of real time give a wrongly woken thread the chance
    // to finish and be noticed.
    EXPECT_NE(second.wait_for(50ms), std::future_status::ready);
    f.clock.advance(1ms);
    ASSERT_TRUE(finishes(second));
    EXPECT_TRUE(second.get().is_ok());
    auto calls = f.island_calls();
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "create_window agent-island orrivale://localhost/island.html"), 2);
    EXPECT_EQ(f.agent.flags().island_window_id.load(), 12u);
}

TEST(IslandWindow, AnOldIslandSlowToGoIsWaitedForAboutASecond)
{
    // In virtual time, one poll at a time: the old island goes at 300 ms (the new one is built at
    // the first poll after), or not at all (the wait gives up 1 s after the 100 ms close wait).
    for (auto [close_at, opens] : { std::pair { 300ms, true }, std::pair { 0ms, false } }) {
        SCOPED_TRACE(close_at > 0ms ? "closes at 300 ms" : "never closes");
        IslandFixture f;
        auto old = f.open_old_island();
        // The close request is refused, as by a window system that closes on its own later.
        f.main.app->fail_next("close agent-island", "closing");
        auto start = f.clock.monotonic_now();
        auto elapsed = [&] { return f.clock.monotonic_now() - start; };
        auto opening = f.open(first_version());
        // Until the wait sleeps again or has ended, whichever comes.
        auto settled = [&] {
            // Up to 5000 tries of about 1 ms, so some five seconds of real time. Both conditions
            // are needed, because an opening that has ended will never sleep again.
            for (int i = 0; i < 5000; ++i) {
                if (finishes_now(opening) || f.clock.wait_for_sleepers(1, 1ms))
                    return true;
            }
            return false;
        };
        bool closed = false;
        for (;;) {
            ASSERT_TRUE(settled()) << "the wait sleeps between polls";
            if (finishes_now(opening))
                break;
            // At 300 ms the opening is asleep again. The old window closes now, the clock moves by
            // 20 ms and the next poll finds the label free, hence 320 ms. The earlier refusal was
            // for one close only, so this one succeeds.
            if (close_at > 0ms && !closed && elapsed() >= close_at) {
                f.main.run([&] { (void)old->close(); });
                closed = true;
            }
            // A limit in virtual time, well above the expected 1100 ms, so that a wait without an
            // end stops the loop.
            ASSERT_LT(elapsed(), 5s) << "the wait ends on its own";
            // Small steps let the opening look after each one. One large step would jump over
            // polls and blur the moment measured below.
            f.clock.advance(20ms);
        }
        auto opened = opening.get();
        EXPECT_EQ(opened.is_ok(), opens);
        if (opens) {
            EXPECT_EQ(elapsed(), 320ms) << "built at the first poll after the old island went";
        } else {
            EXPECT_EQ(opened.error().message(),
                "Failed to create island window: a window with label `agent-island` already exists");
            EXPECT_EQ(elapsed(), 1100ms) << "the 100 ms close wait and 1 s of polls";
        }
    }
}

TEST(IslandWindow, FailuresLeaveNoWindowAndSayWhy)
{
    struct Case {
        const char* name;
        std::function<void(IslandFixture&)> arrange;
        const char* message;
        bool context_stored;
    };
    // The last column tells how far the opening got. A broken lock stops it before the context is
    // stored, while the other two fail after that, so their context is still pending.
    const Case cases[] = {
        { "a broken state lock", [](IslandFixture& f) { f.agent.state().mark_broken(); },
            "poisoned lock: another task failed inside", false },
        { "no compositing manager", [](IslandFixture& f) { f.main.native->set_compositing_manager(false); },
            "Failed to create island window: no compositing manager", true },
        { "the window cannot be built",
            [](IslandFixture& f) { f.main.app->fail_next("create_window agent-island", "no display"); },
            "Failed to create island window: no display", true },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        IslandFixture f;
        c.arrange(f);
        ScopedLogCapture log;
        auto opening = f.open(first_version());
        ASSERT_TRUE(finishes(opening));
        auto opened = opening.get();
        ASSERT_TRUE(opened.is_error());
        EXPECT_EQ(opened.error().message(), c.message);
        // Asked on the main thread, where the fake application and its windows live.
        EXPECT_FALSE(f.main.run([&] { return f.main.app->window("agent-island") != nullptr; }));
        EXPECT_EQ(f.agent.flags().island_window_id.load(), 0u);
        if (c.context_stored) {
            EXPECT_EQ(f.pending(), first_version());
        }
    }
}

TEST(IslandWindow, WithoutItsNativeWindowTheIslandKeepsTheBuildersSettings)
{
    IslandFixture f;
    f.main.native->withhold_native("agent-island");
    auto opening = f.open(first_version());
    ASSERT_TRUE(finishes(opening));
    EXPECT_TRUE(opening.get().is_ok());
    // Without a native window the number, the destruction callback, the behaviour and the levels
    // are all skipped. The window is still created and focused, the opening succeeds, and the
    // stored number stays 0.
    EXPECT_EQ(f.island_calls(),
        (std::vector<std::string> {
            "create_window agent-island orrivale://localhost/island.html", "window.focus agent-island" }));
    EXPECT_EQ(f.agent.flags().island_window_id.load(), 0u);
}

TEST(IslandWindow, ItsNumberIsClearedWhenItGoesButNeverAnotherWindowsNumber)
{
    IslandFixture f;
    f.main.native->set_window_number("agent-island", 21);
    auto opening = f.open(first_version());
    ASSERT_TRUE(finishes(opening));
    // Waits for the posted set-up, which stores the number and registers the destruction callback.
    // A close before that would test something else.
    f.main.run([] {});

    // Closed by its own page: the number goes with it.
    f.main.run([&] { (void)f.main.app->window("agent-island")->close(); });
    EXPECT_EQ(f.agent.flags().island_window_id.load(), 0u);

    // A later island's number stays when an earlier island goes late.
    auto again = f.open(first_version());
    ASSERT_TRUE(finishes(again));
    f.main.run([] {});
    // Stands for a newer island: the flag now says 22 while the open window's own number is 21.
    // Its destruction must compare the two and leave the flag alone.
    f.agent.flags().island_window_id = 22;
    f.main.run([&] { (void)f.main.app->window("agent-island")->close(); });
    EXPECT_EQ(f.agent.flags().island_window_id.load(), 22u);
}

TEST(IslandWindow, CloseClearsTheNumberAndClosesTheIslandIfThereIsOne)
{
    IslandFixture f;
    // A number without a window: closing still clears it, returns JSON null as a success and makes
    // no window call.
    f.agent.flags().island_window_id = 5;
    EXPECT_EQ(close_agent_island(f.windows()).value(), json(nullptr));
    EXPECT_EQ(f.agent.flags().island_window_id.load(), 0u);
    EXPECT_TRUE(f.island_calls().empty());

    auto opening = f.open(first_version());
    ASSERT_TRUE(finishes(opening));
    f.main.run([] {});
    // Needed for the check after the close to mean anything, since a number that was 0 from the
    // start would pass it as well.
    ASSERT_NE(f.agent.flags().island_window_id.load(), 0u);
    EXPECT_EQ(close_agent_island(f.windows()).value(), json(nullptr));
    EXPECT_EQ(f.agent.flags().island_window_id.load(), 0u);
    EXPECT_EQ(f.island_calls().back(), "window.close agent-island");
    EXPECT_EQ(f.pending(), first_version()) << "the opening context is not touched";
}

} // namespace
