/*
 * Tests the runtime that runs tasks, blocking jobs, timers and closures for the main thread.
 * Signal and TestMainLoop are the helpers: the first lets a test wait for an event with a time
 * bound, the second stands in for a main loop whose queue the test thread empties itself. Timer
 * and deadline tests use a ManualClock, waiting until a thread sleeps on it before moving the
 * time. Since a runtime waits for its work when destroyed, what its tasks capture by reference is
 * declared before it.
 */
#include "core/runtime.h"

#include "core/log.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <latch>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;

// A one-shot signal with a generous real-time bound, so a broken runtime fails the test instead
// of hanging it.
class Signal {
public:
    void raise()
    {
        {
            std::lock_guard lock(m_mutex);
            m_raised = true;
        }
        // Notifying after the lock is released lets a woken thread take the mutex at once.
        m_changed.notify_all();
    }
    bool wait(std::chrono::milliseconds timeout = 10s)
    {
        std::unique_lock lock(m_mutex);
        // The predicate covers a signal raised before the wait began and wake-ups without cause.
        // The result is false when the time runs out first.
        return m_changed.wait_for(lock, timeout, [&] { return m_raised; });
    }
    bool is_raised()
    {
        std::lock_guard lock(m_mutex);
        return m_raised;
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_raised = false;
};

// A main loop for tests: the poster queues closures and the test thread runs them.
class TestMainLoop {
public:
    orr::MainPoster poster()
    {
        // The returned function keeps a pointer to this loop, so the loop must still exist
        // whenever it is called.
        return [this](std::function<void()> fn) {
            {
                std::lock_guard lock(m_mutex);
                m_queue.push_back(std::move(fn));
            }
            m_changed.notify_all();
        };
    }
    std::size_t pending()
    {
        std::lock_guard lock(m_mutex);
        return m_queue.size();
    }
    // Runs queued closures until `done` holds or the bound passes.
    template <typename Pred> bool run_until(Pred done, std::chrono::milliseconds timeout = 10s)
    {
        auto deadline = std::chrono::steady_clock::now() + timeout;
        std::unique_lock lock(m_mutex);
        // `done` is called with `m_mutex` held, so it must not call pending() or post to this
        // loop, which would lock the same mutex again.
        while (!done()) {
            if (m_queue.empty()) {
                // `done` may turn true without anything being posted, so look again now and then.
                if (std::chrono::steady_clock::now() >= deadline)
                    return done();
                m_changed.wait_for(lock, 1ms, [&] { return !m_queue.empty(); });
                continue;
            }
            auto fn = std::move(m_queue.front());
            m_queue.pop_front();
            // The closure runs without the lock, so it can post further closures to this loop.
            lock.unlock();
            fn();
            lock.lock();
        }
        return true;
    }
    void run_pending()
    {
        // The count is fixed up front, so closures posted by the ones running here stay queued for
        // a later call. Nothing else may take from the queue meanwhile, or front() would meet an
        // empty one.
        std::size_t count = pending();
        for (std::size_t i = 0; i < count; ++i) {
            std::function<void()> fn;
            {
                std::lock_guard lock(m_mutex);
                fn = std::move(m_queue.front());
                m_queue.pop_front();
            }
            fn();
        }
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::deque<std::function<void()>> m_queue;
};

TEST(BlockingJob, WaitWithDeadlineAbandonsTheJobWithoutBlockingTheCaller)
{
    orr::Runtime runtime;
    auto release = std::make_shared<Signal>();
    auto finished = std::make_shared<Signal>();
    auto released_in_time = std::make_shared<std::atomic<bool>>(false);
    {
        // The job outlives this scope, so it captures the shared pointers by value and keeps the
        // signals alive itself.
        auto job = runtime.blocking([=] {
            *released_in_time = release->wait(30s);
            finished->raise();
            return std::string("late");
        });
        EXPECT_EQ(job.wait_for(50ms), std::nullopt);
        // An empty result alone would not tell a timeout from a failed job; this shows that the
        // job is still running.
        EXPECT_FALSE(job.is_finished());
        // The handle goes out of scope here while the job still waits for `release`.
    }
    EXPECT_FALSE(finished->is_raised());
    release->raise();
    ASSERT_TRUE(finished->wait());
    // Had waiting or dropping the handle blocked, the job would only have ended on its own
    // 30-second bound.
    EXPECT_TRUE(released_in_time->load());
}

TEST(BlockingJob, DeadlineOnTheRuntimeClockPassesWhenTheClockIsAdvanced)
{
    orr::ManualClock clock;
    auto release = std::make_shared<Signal>();
    // -1 means the caller is still waiting, 0 that the deadline passed and 1 that a value came.
    std::atomic<int> outcome { -1 };
    orr::Runtime runtime(clock);

    auto slow = runtime.blocking([=] {
        release->wait(30s);
        return 1;
    });
    std::jthread caller([&] { outcome = slow.wait_for(clock, 1500ms).has_value() ? 1 : 0; });
    // The caller has to be asleep on the clock first. If time moved before its deadline was set,
    // the 1500 ms would count from a later start and the steps below would not add up.
    ASSERT_TRUE(clock.wait_for_sleepers(1));
    clock.advance(1499ms);
    ASSERT_TRUE(clock.wait_for_sleepers(1));
    EXPECT_EQ(outcome.load(), -1);
    // 1499 ms and 1 ms make exactly 1500, so reaching the deadline is enough to end the wait.
    clock.advance(1ms);
    caller.join();
    EXPECT_EQ(outcome.load(), 0);
    EXPECT_FALSE(slow.is_finished());
    // Lets the abandoned job end now; otherwise the runtime's destructor would wait for its
    // 30-second bound.
    release->raise();

    // A job that ends before the deadline ends the wait without any clock movement.
    auto quick = runtime.blocking([] { return 2; });
    // Nobody advances the clock any more, so this can return only because the job ended.
    EXPECT_EQ(quick.wait_for(clock, 1h), 2);
}

TEST(BlockingJob, GivesTheValueOrNoneWhenTheJobFailed)
{
    orr::ScopedLogCapture log;
    orr::Runtime runtime;

    auto value = runtime.blocking([] { return 42; });
    EXPECT_EQ(value.wait_for(10s), 42);
    EXPECT_EQ(value.wait_for(0ms), 42); // copyable values can be read again
    EXPECT_TRUE(value.is_finished());

    auto unit = runtime.blocking([] {});
    // A job without a return value still gives a filled optional, so success stays distinct from
    // failure.
    EXPECT_TRUE(unit.wait().has_value());

    auto move_only = runtime.blocking([] { return std::make_unique<int>(7); });
    auto taken = move_only.wait();
    ASSERT_TRUE(taken.has_value());
    // The first star opens the optional and the second the unique_ptr.
    EXPECT_EQ(**taken, 7);

    auto failing = runtime.blocking([]() -> int { throw std::runtime_error("disk on fire"); });
    EXPECT_EQ(failing.wait(), std::nullopt);
    // A failed job counts as finished, which sets its empty result apart from that of a timeout.
    EXPECT_TRUE(failing.is_finished());
    EXPECT_TRUE(log.contains("disk on fire"));
}

TEST(Runtime, TasksThatWaitForEachOtherAllRun)
{
    // Every task blocks until all have started: a fixed pool smaller than the batch would stall.
    constexpr int count = 64;
    std::latch all_started(count);
    std::atomic<int> passed { 0 };
    Signal done;
    orr::Runtime runtime; // after what its tasks use: it is destroyed first and waits for them
    for (int i = 0; i < count; ++i) {
        runtime.spawn([&] {
            all_started.count_down();
            auto deadline = std::chrono::steady_clock::now() + 10s;
            while (!all_started.try_wait() && std::chrono::steady_clock::now() < deadline)
                std::this_thread::sleep_for(1ms);
            // The increment returns a different number to each task, so just the one that reaches
            // 64 raises the signal.
            if (all_started.try_wait() && ++passed == count)
                done.raise();
        });
    }
    ASSERT_TRUE(done.wait(20s));
    EXPECT_EQ(passed.load(), count);
}

TEST(Runtime, ExceptionInATaskIsLoggedAndTheRuntimeGoesOn)
{
    orr::ScopedLogCapture log;
    Signal after;
    orr::Runtime runtime;
    runtime.spawn([] { throw std::runtime_error("task blew up"); });
    // A thrown int is not derived from std::exception and has no message, hence the fixed text
    // expected below.
    runtime.spawn([] { throw 17; });
    runtime.spawn([&] { after.raise(); });
    ASSERT_TRUE(after.wait());
    // The third task may run before the first two have logged, so its signal proves nothing about
    // them; the loop waits for both lines, within a bound.
    auto deadline = std::chrono::steady_clock::now() + 10s;
    while (log.lines().size() < 2 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(1ms);
    EXPECT_TRUE(log.contains("task blew up"));
    EXPECT_TRUE(log.contains("unknown exception"));
}

TEST(Runtime, TimersFireInDeadlineOrderOnTheRuntimeClock)
{
    orr::ManualClock clock;
    std::mutex mutex;
    std::vector<std::string> fired;
    Signal first, second, third;
    orr::Runtime runtime(clock);
    auto record = [&](const char* name, Signal& signal) {
        // `name` is copied because the parameter is gone when the timer fires. The signal and the
        // list are captured by reference and outlive the runtime.
        return [&, name] {
            {
                std::lock_guard lock(mutex);
                fired.push_back(name);
            }
            signal.raise();
        };
    };

    runtime.after(10s, record("ten", third));
    // The timer thread must already sleep towards the ten-second deadline, or the next timer would
    // not test waking it early.
    ASSERT_TRUE(clock.wait_for_sleepers(1));
    // An earlier timer must cut the timer thread's ten-second sleep short.
    runtime.after(1s, record("one", first));
    runtime.after(5s, record("five", second));

    clock.advance(1s);
    ASSERT_TRUE(first.wait());
    // Once the timer thread sleeps again it has dealt with what was due at 1 s, so checking that
    // the second timer has not fired is meaningful. The steps of 1, 4 and 5 s land on 1, 5 and 10.
    ASSERT_TRUE(clock.wait_for_sleepers(1));
    EXPECT_FALSE(second.is_raised());

    clock.advance(4s);
    ASSERT_TRUE(second.wait());
    ASSERT_TRUE(clock.wait_for_sleepers(1));
    EXPECT_FALSE(third.is_raised());

    clock.advance(5s);
    ASSERT_TRUE(third.wait());
    std::lock_guard lock(mutex);
    EXPECT_EQ(fired, (std::vector<std::string> { "one", "five", "ten" }));
}

TEST(Runtime, CancelledTimerNeverRuns)
{
    orr::ManualClock clock;
    std::atomic<bool> cancelled_ran { false };
    Signal later;
    {
        orr::Runtime runtime(clock);
        auto id = runtime.after(2s, [&] { cancelled_ran = true; });
        runtime.after(3s, [&] { later.raise(); });
        EXPECT_TRUE(runtime.cancel_timer(id));
        // The second attempt reports false because the timer is already gone.
        EXPECT_FALSE(runtime.cancel_timer(id));
        ASSERT_TRUE(clock.wait_for_sleepers(1));
        // One step passes both deadlines, at 2 s and 3 s, so a timer that had not really been
        // cancelled would be due as well.
        clock.advance(3s);
        ASSERT_TRUE(later.wait());
        // Destroying the runtime waits for every task it started.
    }
    // Checked after the runtime is gone, when a closure started by mistake would have finished.
    EXPECT_FALSE(cancelled_ran.load());
}

TEST(Runtime, MainClosuresGoThroughThePosterInOrderAndNeverInline)
{
    orr::ScopedLogCapture log;
    TestMainLoop loop;
    std::vector<int> order;
    orr::Runtime runtime;

    runtime.post_main([&] { order.push_back(1); }); // before a poster exists: kept
    runtime.set_main_poster(loop.poster());
    // Setting the poster also makes the calling thread the main thread.
    EXPECT_TRUE(runtime.is_main_thread());
    runtime.post_main([&] { order.push_back(2); });
    runtime.post_main([] { throw std::runtime_error("handler failed"); });
    runtime.post_main([&] { order.push_back(3); });
    EXPECT_TRUE(order.empty()); // posting from the main thread does not run inline
    // The closure kept from before the poster existed was handed over too: one and three make
    // four.
    EXPECT_EQ(loop.pending(), 4u);

    loop.run_pending();
    // The closure that threw sits between 2 and 3, so seeing 3 shows that the exception was
    // stopped and logged before it reached the loop.
    EXPECT_EQ(order, (std::vector<int> { 1, 2, 3 }));
    EXPECT_TRUE(log.contains("handler failed"));
}

TEST(Runtime, CallMainAndWaitRunsOnTheMainThread)
{
    TestMainLoop loop;
    std::atomic<bool> ran_on_main { false };
    // The flags start at the opposite of what is expected, so a worker that does not run cannot
    // pass the test.
    std::atomic<bool> worker_saw_main { true };
    std::atomic<int> answer { 0 };
    orr::Runtime runtime;
    runtime.set_main_poster(loop.poster());
    const auto main_id = std::this_thread::get_id();

    // Inline on the main thread: nothing is queued, so nothing can wait for the loop.
    EXPECT_EQ(runtime.call_main_and_wait([] { return 5; }), 5);
    EXPECT_TRUE(runtime.call_main_and_wait([] {}).has_value());
    EXPECT_EQ(loop.pending(), 0u);

    runtime.spawn([&] {
        worker_saw_main = runtime.is_main_thread();
        answer = runtime
                     .call_main_and_wait([&] {
                         ran_on_main = std::this_thread::get_id() == main_id;
                         return 99;
                     })
                     .value_or(-1);
    });
    // The worker blocks until its closure has run, so this thread has to keep the queue moving. An
    // `answer` of 0 means nothing has come back yet and -1 that the call gave up.
    ASSERT_TRUE(loop.run_until([&] { return answer.load() != 0; }));
    EXPECT_EQ(answer.load(), 99);
    EXPECT_TRUE(ran_on_main.load());
    EXPECT_FALSE(worker_saw_main.load());
}

TEST(Runtime, CallMainAndWaitGivesUpWhenTheLoopDropsTheClosure)
{
    orr::ScopedLogCapture log;
    orr::Runtime runtime;
    // A loop that has ended: the poster throws every closure away.
    runtime.set_main_poster([](std::function<void()>) {});
    // The result is an optional inside an optional: the outer one tells whether the job ended in
    // time, the inner one whether the main closure produced a value.
    auto dropped = runtime.blocking([&] { return runtime.call_main_and_wait([] { return 1; }); });
    auto outcome = dropped.wait_for(10s);
    ASSERT_TRUE(outcome.has_value()) << "the worker still waits for a closure that will never run";
    EXPECT_EQ(*outcome, std::nullopt);

    TestMainLoop loop;
    runtime.set_main_poster(loop.poster());
    auto failing = runtime.blocking(
        [&] { return runtime.call_main_and_wait([]() -> int { throw std::runtime_error("main side failed"); }); });
    ASSERT_TRUE(loop.run_until([&] { return failing.is_finished(); }));
    // A filled outer optional around an empty inner one: the job itself succeeded, and the closure
    // it waited for threw.
    EXPECT_EQ(failing.wait(), std::make_optional(std::optional<int>()));
    EXPECT_TRUE(log.contains("main side failed"));
}

TEST(Runtime, DestructionWaitsForQueuedWork)
{
    std::atomic<int> tasks { 0 };
    std::atomic<int> jobs { 0 };
    {
        orr::Runtime runtime;
        for (int i = 0; i < 2000; ++i) {
            // The counters live outside the runtime's scope, so work still queued when the
            // destructor starts can reach them. Dropping a job's handle does not cancel the job.
            runtime.spawn([&] { ++tasks; });
            (void)runtime.blocking([&] { ++jobs; });
        }
    }
    EXPECT_EQ(tasks.load(), 2000);
    EXPECT_EQ(jobs.load(), 2000);
}

TEST(Runtime, DestructionStopsLongSleepsThroughTheStopToken)
{
    Signal started;
    // -1 means the sleep has not returned, 0 that it was cut short and 1 that it lasted the full
    // hour.
    std::atomic<int> slept_through { -1 };
    {
        orr::Runtime runtime;
        runtime.spawn([&] {
            started.raise();
            slept_through = runtime.clock().sleep_for(1h, runtime.stop_token()) ? 1 : 0;
        });
        // Makes sure the task has started before the scope ends and the runtime is destroyed.
        ASSERT_TRUE(started.wait());
    }
    EXPECT_EQ(slept_through.load(), 0);
}

} // namespace
