/*
 * Checks the manual clock, which moves when a test advances it, and the system clock behind the
 * same interface. Sleeps run on a second thread while the test thread moves time or requests a
 * stop, then joins the sleeper before reading its final result. A sleep returns true when its
 * deadline was reached and false when it was stopped.
 */
#include "core/clock.h"

#include <gtest/gtest.h>

#include <atomic>
#include <ctime>
#include <thread>

namespace {

using namespace std::chrono_literals;

TEST(ManualClock, SleepersWakeOnlyWhenTimePassesTheirDeadline)
{
    orr::ManualClock clock(100.0);
    std::atomic<int> woke { 0 };
    std::jthread sleeper([&] {
        if (clock.sleep_for(10s))
            woke = 1;
    });
    // Time must not move before the sleeper is registered, or its 10 seconds would be counted from
    // the later time and the steps below would fall short.
    ASSERT_TRUE(clock.wait_for_sleepers(1));

    clock.advance(9999ms);
    ASSERT_TRUE(clock.wait_for_sleepers(1));
    EXPECT_EQ(woke.load(), 0);

    // 9999 ms plus 1 ms is exactly 10 s, so reaching the deadline is enough to wake.
    clock.advance(1ms);
    sleeper.join();
    EXPECT_EQ(woke.load(), 1);
    EXPECT_EQ(clock.sleeper_count(), 0u);
    EXPECT_DOUBLE_EQ(clock.wall_seconds(), 110.0);
}

TEST(ManualClock, AdvanceMovesWallAndMonotonicTimeTogether)
{
    orr::ManualClock clock(1000.25);
    auto start = clock.monotonic_now();
    clock.advance(1500ms);
    EXPECT_DOUBLE_EQ(clock.wall_seconds(), 1001.75);
    EXPECT_EQ(clock.monotonic_now() - start, 1500ms);
    // Setting the wall time leaves monotonic time alone, so deadlines do not shift with it.
    clock.set_wall_seconds(5.0);
    EXPECT_DOUBLE_EQ(clock.wall_seconds(), 5.0);
    EXPECT_EQ(clock.monotonic_now() - start, 1500ms);
    // A deadline already past returns at once.
    EXPECT_TRUE(clock.sleep_until(start));
}

TEST(Clocks, StopRequestEndsASleepEarly)
{
    orr::ManualClock manual;
    orr::Clock* clocks[] = { &manual, &orr::SystemClock::instance() };
    for (orr::Clock* clock : clocks) {
        std::stop_source stop;
        std::atomic<int> result { -1 };
        std::jthread sleeper([&] { result = clock->sleep_for(1h, stop.get_token()) ? 1 : 0; });
        // The system clock has no such wait here, so the stop may arrive before its sleep begins;
        // the result must be 0 either way.
        if (clock == &manual) {
            ASSERT_TRUE(manual.wait_for_sleepers(1));
        }
        stop.request_stop();
        sleeper.join();
        EXPECT_EQ(result.load(), 0);
    }
}

TEST(SystemClock, ReadsTheRealTime)
{
    auto& clock = orr::SystemClock::instance();
    double wall = clock.wall_seconds();
    EXPECT_NEAR(wall, static_cast<double>(std::time(nullptr)), 2.0);
    auto before = clock.monotonic_now();
    EXPECT_TRUE(clock.sleep_for(1ms));
    EXPECT_GE(clock.monotonic_now() - before, 1ms);
}

} // namespace
