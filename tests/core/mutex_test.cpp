/*
 * Exercises a mutex that owns its value and can become broken. Access goes through lock(), which
 * yields a guard, or with_lock(), which runs a callable on the value; both return an error
 * carrying the caller's text once the mutex is broken. The tests cover plain exclusion, breaking
 * by hand, breaking by an exception inside the lock, and exceptions that must not count.
 */
#include "core/mutex.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr std::string_view poisoned = orr::poisoned_lock_message;
// Fixes the wording at compile time, so changing the constant stops the build here.
static_assert(poisoned == "poisoned lock: another task failed inside");

struct State {
    int count = 0;
    std::string name;
};

TEST(PoisonableMutex, GuardsTheValueAcrossThreads)
{
    orr::PoisonableMutex<State> state;
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < 10000; ++i) {
                auto guard = state.lock(poisoned);
                ASSERT_TRUE(guard.is_ok());
                // The increment is a plain read and write, so without exclusion some of the 8 *
                // 10000 updates would be lost and the total would miss 80000.
                guard.value()->count++;
            }
        });
    }
    for (auto& thread : threads)
        thread.join();
    auto count = state.with_lock(poisoned, [](State& s) { return s.count; });
    ASSERT_TRUE(count.is_ok());
    EXPECT_EQ(count.value(), 80000);
}

TEST(PoisonableMutex, BrokenMutexFailsEveryLockWithTheCallersText)
{
    orr::PoisonableMutex<State> state(State { 1, "kept" });
    EXPECT_FALSE(state.is_broken());
    state.mark_broken();
    EXPECT_TRUE(state.is_broken());

    auto guard = state.lock(poisoned);
    ASSERT_TRUE(guard.is_error());
    EXPECT_EQ(guard.error().message(), poisoned);
    EXPECT_TRUE(guard.error().context().empty());

    // The message comes from the call and not from the mutex, so a second caller with another text
    // gets its own.
    auto read = state.with_lock("cache unavailable", [](State& s) { return s.name; });
    ASSERT_TRUE(read.is_error());
    EXPECT_EQ(read.error().message(), "cache unavailable");

    bool ran = false;
    // A callable that returns nothing still yields a result, which is the sole sign that it did
    // not run.
    auto write = state.with_lock(poisoned, [&](State&) { ran = true; });
    EXPECT_TRUE(write.is_error());
    EXPECT_FALSE(ran);
}

TEST(PoisonableMutex, ExceptionInsideTheLockBreaksIt)
{
    orr::PoisonableMutex<State> state;
    // The exception must reach the caller and also leave the mutex broken, because the value may
    // be half changed: here `count` is already 5.
    EXPECT_THROW(
        {
            auto result = state.with_lock(poisoned, [](State& s) -> int {
                s.count = 5;
                throw std::runtime_error("failed half-way");
            });
            (void)result;
        },
        std::runtime_error);
    EXPECT_TRUE(state.is_broken());
    EXPECT_EQ(state.lock(poisoned).error().message(), poisoned);
}

TEST(PoisonableMutex, ExceptionsOutsideTheCriticalSectionLeaveItWhole)
{
    orr::PoisonableMutex<State> state;

    // A guard moved into another scope and released normally does not break the mutex.
    {
        auto guard = state.lock(poisoned);
        ASSERT_TRUE(guard.is_ok());
        // Ownership passes to `moved`, so the lock is held until the inner scope ends, and the
        // emptied guard must not disturb it.
        auto moved = std::move(guard).value();
        moved->count = 1;
    }
    EXPECT_FALSE(state.is_broken());

    // A lock taken and released inside a destructor that runs while an exception unwinds is a
    // normal critical section: the exception started before the lock was taken.
    struct LocksOnDestruction {
        orr::PoisonableMutex<State>& state;
        ~LocksOnDestruction()
        {
            auto guard = state.lock(poisoned);
            if (guard.is_ok())
                guard.value()->count++;
        }
    };
    try {
        // The destructor of `cleanup` runs during unwinding, so merely asking whether an exception
        // is in flight would wrongly break the mutex when its guard is released.
        LocksOnDestruction cleanup { state };
        throw std::runtime_error("unrelated");
    } catch (const std::runtime_error&) {
    }
    EXPECT_FALSE(state.is_broken());
    // One from the moved guard and one from the destructor make 2.
    EXPECT_EQ(state.with_lock(poisoned, [](State& s) { return s.count; }).value(), 2);
}

} // namespace
