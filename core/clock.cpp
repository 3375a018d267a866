/*
 * Supplies two sources of time: one reads the system's clocks and blocks for real, the other keeps
 * its wall and monotonic times as fields that change only when a caller moves them. In the manual
 * one a single mutex guards both times and the record of sleepers. Its one condition variable
 * carries news both ways: advance wakes the sleepers, and a sleeper coming or going wakes
 * wait_for_sleepers.
 */
#include "core/clock.h"

#include <iterator>

namespace orr {

double SystemClock::wall_seconds() const
{
    using namespace std::chrono;
    return duration<double>(system_clock::now().time_since_epoch()).count();
}

Clock::MonotonicTime SystemClock::monotonic_now() const
{
    return std::chrono::steady_clock::now();
}

bool SystemClock::sleep_until(MonotonicTime deadline, std::stop_token stop)
{
    std::mutex mutex;
    std::condition_variable_any wake;
    std::unique_lock lock(mutex);
    // Only a stop request can end the wait early; the predicate is never true otherwise.
    wake.wait_until(lock, stop, deadline, [] { return false; });
    // A stop requested by now gives false, even when the deadline has passed as well.
    return !stop.stop_requested();
}

SystemClock& SystemClock::instance()
{
    static SystemClock clock;
    return clock;
}

ManualClock::ManualClock(double wall_seconds)
    : m_wall(wall_seconds)
    , m_monotonic(std::chrono::steady_clock::time_point {} + std::chrono::hours(1))
{
}

double ManualClock::wall_seconds() const
{
    std::lock_guard lock(m_mutex);
    return m_wall;
}

Clock::MonotonicTime ManualClock::monotonic_now() const
{
    std::lock_guard lock(m_mutex);
    return m_monotonic;
}

bool ManualClock::sleep_until(MonotonicTime deadline, std::stop_token stop)
{
    std::unique_lock lock(m_mutex);
    ++m_sleepers;
    // The iterator stays valid while other sleepers come and go, and erasing through it below
    // removes this entry alone, even when two threads share a deadline.
    auto asleep = m_deadlines.insert(deadline);
    m_changed.notify_all();
    bool reached = m_changed.wait(lock, stop, [&] { return m_monotonic >= deadline; });
    --m_sleepers;
    m_deadlines.erase(asleep);
    m_changed.notify_all();
    return reached;
}

void ManualClock::advance(Duration duration)
{
    {
        std::lock_guard lock(m_mutex);
        m_monotonic += duration;
        m_wall += std::chrono::duration<double>(duration).count();
    }
    m_changed.notify_all();
}

void ManualClock::set_wall_seconds(double seconds)
{
    std::lock_guard lock(m_mutex);
    m_wall = seconds;
}

std::size_t ManualClock::sleeper_count() const
{
    std::lock_guard lock(m_mutex);
    return m_sleepers;
}

bool ManualClock::wait_for_sleepers(std::size_t count, std::chrono::milliseconds timeout) const
{
    std::unique_lock lock(m_mutex);
    return m_changed.wait_for(lock, timeout, [&] {
        // upper_bound skips deadlines equal to the current time: with the time at 10 and deadlines
        // 10, 10 and 15, one sleeper counts.
        auto ahead = std::distance(m_deadlines.upper_bound(m_monotonic), m_deadlines.end());
        return static_cast<std::size_t>(ahead) >= count;
    });
}

} // namespace orr
