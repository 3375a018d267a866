// The asynchronous runtime: detached tasks, a blocking pool, timers and the way onto the main loop.
//
// Tasks (spawn) and blocking jobs (blocking) each run on an elastic pool of std::threads that
// grows when every thread is busy and shrinks when threads stay idle, so a task that sleeps only
// holds its own thread and no behaviour depends on the number of workers. A blocking job hands
// back a BlockingJob<T>: the caller may wait for it with a deadline and then simply drop it; the
// job runs on to its end and its result is thrown away. Nothing here blocks in a destructor of a
// handle (unlike a std::async future).
//
// Timers (after) run their closure as a task once the runtime's clock reaches the deadline; one
// timer thread waits for the earliest of them (on a ManualClock it counts as one sleeper while a
// timer is pending).
//
// post_main hands a closure to the main loop through the poster the platform layer installs with
// set_main_poster (on the main thread); closures posted before that are kept and handed over then.
// call_main_and_wait runs its closure inline when called on the main thread, so the main thread
// never waits for work that needs the main loop, and gives up when the loop drops the closure.
//
// An exception that leaves a task, job, timer or main closure is caught and logged; it never ends
// the process. Destroying a Runtime requests its stop token, drops pending timers and waits for
// running and queued work to end (the global runtime is never destroyed).
#pragma once

#include "core/clock.h"
#include "core/result.h"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <thread>
#include <type_traits>
#include <utility>
#include <vector>

namespace orr {

namespace detail {

template <typename T> struct JobState {
    std::mutex mutex;
    std::condition_variable done_changed;
    bool done = false;
    std::optional<T> value; // empty after the job failed
    std::stop_source finished; // requested once done: ends waits that sleep on a Clock
};

// Marks the job done (keeping any value already stored) and wakes every waiter.
template <typename T> void mark_job_done(JobState<T>& state)
{
    {
        std::lock_guard lock(state.mutex);
        state.done = true;
    }
    state.done_changed.notify_all();
    state.finished.request_stop();
}

template <typename T> void finish_job(JobState<T>& state, std::optional<T> value)
{
    {
        std::lock_guard lock(state.mutex);
        state.value = std::move(value);
    }
    mark_job_done(state);
}

class ElasticPool;
class TimerService;

// Logs an exception that escaped a closure the runtime ran; `where` names the kind of closure.
void log_escaped_exception(const char* where, std::exception_ptr exception) noexcept;

} // namespace detail

// The handle of a blocking job. Copyable; dropping every copy never waits for the job.
template <typename T> class BlockingJob {
public:
    explicit BlockingJob(std::shared_ptr<detail::JobState<T>> state)
        : m_state(std::move(state))
    {
    }

    // The job's value once it has ended within `timeout`; none when the deadline passed first
    // (the job runs on, abandoned) or when the job failed with an exception. A copyable value
    // is copied, so waiting again gives it again; a move-only value is handed out once.
    std::optional<T> wait_for(std::chrono::milliseconds timeout) const
    {
        std::unique_lock lock(m_state->mutex);
        if (!m_state->done_changed.wait_for(lock, timeout, [&] { return m_state->done; }))
            return std::nullopt;
        return take(lock);
    }

    // The same with the deadline on `clock`, so that tests on a ManualClock move it by advancing
    // the clock (the waiting thread counts as one sleeper).
    std::optional<T> wait_for(Clock& clock, Clock::Duration timeout) const
    {
        if (!is_finished())
            clock.sleep_for(timeout, m_state->finished.get_token());
        std::unique_lock lock(m_state->mutex);
        if (!m_state->done)
            return std::nullopt;
        return take(lock);
    }

    // Waits as long as the job takes. Never call it on the main thread.
    std::optional<T> wait() const
    {
        std::unique_lock lock(m_state->mutex);
        m_state->done_changed.wait(lock, [&] { return m_state->done; });
        return take(lock);
    }

    bool is_finished() const
    {
        std::lock_guard lock(m_state->mutex);
        return m_state->done;
    }

private:
    std::optional<T> take(std::unique_lock<std::mutex>&) const
    {
        if constexpr (std::is_copy_constructible_v<T>)
            return m_state->value;
        else
            return std::exchange(m_state->value, std::nullopt);
    }

    std::shared_ptr<detail::JobState<T>> m_state;
};

using MainPoster = std::function<void(std::function<void()>)>;
using TimerId = std::uint64_t;

class Runtime {
public:
    explicit Runtime(Clock& clock = SystemClock::instance());
    ~Runtime();
    Runtime(const Runtime&) = delete;
    Runtime& operator=(const Runtime&) = delete;

    // The application's runtime on the system clock, created on first use and never destroyed.
    static Runtime& global();

    Clock& clock() const { return m_clock; }
    // Requested when the runtime is being destroyed; long-running tasks pass it to their sleeps.
    std::stop_token stop_token() const { return m_stop.get_token(); }

    // Runs `task` on a worker, detached.
    void spawn(std::function<void()> task);

    // Runs `fn` on the blocking pool. A job of a void function gives a BlockingJob<Unit>.
    template <typename Fn> auto blocking(Fn fn)
    {
        using Raw = std::invoke_result_t<Fn&>;
        using Value = std::conditional_t<std::is_void_v<Raw>, Unit, Raw>;
        auto state = std::make_shared<detail::JobState<Value>>();
        submit_blocking([state, fn = std::move(fn)]() mutable {
            std::optional<Value> value;
            try {
                if constexpr (std::is_void_v<Raw>) {
                    fn();
                    value.emplace();
                } else {
                    value.emplace(fn());
                }
            } catch (...) {
                detail::log_escaped_exception("blocking job", std::current_exception());
            }
            detail::finish_job(*state, std::move(value));
        });
        return BlockingJob<Value>(std::move(state));
    }

    // Runs `fn` as a task once `delay` has passed on the runtime's clock.
    TimerId after(Clock::Duration delay, std::function<void()> fn);
    // Drops a timer that has not fired yet; false when it already fired or was unknown.
    bool cancel_timer(TimerId id);

    // Installs the way onto the main loop. Call it on the main thread, which it records as such.
    void set_main_poster(MainPoster poster);
    // Hands `fn` to the main loop; never runs it inline.
    void post_main(std::function<void()> fn);
    bool is_main_thread() const;

    // Runs `fn` on the main thread and returns its result: inline when already there, otherwise
    // posted and waited for. Only for workers that must read main-thread state. None when the
    // main loop dropped the closure without running it (the loop has ended) or `fn` threw (logged).
    // A void `fn` gives std::optional<Unit>.
    template <typename Fn> auto call_main_and_wait(Fn fn)
    {
        using Raw = std::invoke_result_t<Fn&>;
        using Value = std::conditional_t<std::is_void_v<Raw>, Unit, Raw>;
        auto run = [](Fn& body) -> std::optional<Value> {
            try {
                if constexpr (std::is_void_v<Raw>) {
                    body();
                    return Value {};
                } else {
                    return std::optional<Value>(body());
                }
            } catch (...) {
                detail::log_escaped_exception("main-loop closure", std::current_exception());
                return std::nullopt;
            }
        };
        if (is_main_thread())
            return run(fn);

        // Completes the wait when the closure is destroyed, run or not, so a loop that drops
        // closures (or has ended) cannot leave the caller waiting forever.
        struct Completion {
            std::shared_ptr<detail::JobState<Value>> state = std::make_shared<detail::JobState<Value>>();
            ~Completion() { detail::mark_job_done(*state); }
        };
        auto completion = std::make_shared<Completion>();
        auto state = completion->state;
        post_main_raw([completion = std::move(completion), fn = std::move(fn), run]() mutable {
            auto value = run(fn);
            std::lock_guard lock(completion->state->mutex);
            completion->state->value = std::move(value);
        });
        // `state->value` is written on the main thread before the last copy of the closure goes
        // away, and read here only after Completion has marked the state done.
        std::unique_lock lock(state->mutex);
        state->done_changed.wait(lock, [&] { return state->done; });
        return std::move(state->value);
    }

private:
    void submit_blocking(std::function<void()> job);
    // Posts without the exception guard (the caller handles exceptions itself).
    void post_main_raw(std::function<void()> fn);

    Clock& m_clock;
    std::stop_source m_stop;
    std::shared_ptr<detail::ElasticPool> m_tasks;
    std::shared_ptr<detail::ElasticPool> m_blocking;
    std::unique_ptr<detail::TimerService> m_timers;

    mutable std::mutex m_main_mutex;
    MainPoster m_main_poster;
    std::optional<std::thread::id> m_main_thread;
    std::vector<std::function<void()>> m_main_backlog;
};

} // namespace orr
