// Time as the logic sees it: wall time, monotonic time and sleeping, behind one interface.
//
// Logic takes a Clock& so tests can swap SystemClock for ManualClock, whose time moves only when
// the test advances it; sleepers on a ManualClock wake when its time passes their deadline, and a
// test can wait (in real time, bounded) until a given number of threads are asleep on it.
// Every sleep can be cut short through a std::stop_token; it then returns false.
// All members are safe from any thread.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <set>
#include <stop_token>
#include <utility>

namespace orr {

class Clock {
public:
    using Duration = std::chrono::nanoseconds;
    using MonotonicTime = std::chrono::steady_clock::time_point;

    virtual ~Clock() = default;

    // Seconds since the Unix epoch, with fraction.
    virtual double wall_seconds() const = 0;
    virtual MonotonicTime monotonic_now() const = 0;
    // Sleeps until `deadline`; true when it passed, false when `stop` was requested first.
    virtual bool sleep_until(MonotonicTime deadline, std::stop_token stop = {}) = 0;

    bool sleep_for(Duration duration, std::stop_token stop = {})
    {
        return sleep_until(monotonic_now() + duration, std::move(stop));
    }
};

class SystemClock final : public Clock {
public:
    double wall_seconds() const override;
    MonotonicTime monotonic_now() const override;
    bool sleep_until(MonotonicTime deadline, std::stop_token stop = {}) override;

    // One process-wide instance for the application.
    static SystemClock& instance();
};

class ManualClock final : public Clock {
public:
    explicit ManualClock(double wall_seconds = 1'700'000'000.0);

    double wall_seconds() const override;
    MonotonicTime monotonic_now() const override;
    bool sleep_until(MonotonicTime deadline, std::stop_token stop = {}) override;

    // Moves both times forward and wakes every sleeper whose deadline has come.
    void advance(Duration duration);
    // Sets the wall time alone (monotonic time never goes back).
    void set_wall_seconds(double seconds);

    std::size_t sleeper_count() const;
    // Waits in real time, at most `timeout`, until at least `count` threads sleep on this clock
    // with their deadlines still ahead. A thread that an advance woke but that has not run yet
    // does not count, so "advance, then wait for the sleeper" always waits for its next sleep.
    bool wait_for_sleepers(std::size_t count, std::chrono::milliseconds timeout = std::chrono::seconds(5)) const;

private:
    mutable std::mutex m_mutex;
    mutable std::condition_variable_any m_changed;
    double m_wall;
    MonotonicTime m_monotonic;
    std::size_t m_sleepers = 0;
    std::multiset<MonotonicTime> m_deadlines; // of the threads asleep
};

} // namespace orr
