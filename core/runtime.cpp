#include "core/runtime.h"

#include "core/log.h"

#include <deque>
#include <map>
#include <string>
#include <system_error>
#include <unordered_map>

namespace orr {

namespace detail {

void log_escaped_exception(const char* where, std::exception_ptr exception) noexcept
{
    try {
        try {
            std::rethrow_exception(exception);
        } catch (const std::exception& error) {
            log_line("", std::string("runtime: a ") + where + " ended with an exception: " + error.what());
        } catch (...) {
            log_line("", std::string("runtime: a ") + where + " ended with an unknown exception");
        }
    } catch (...) {
        // Logging itself failed (out of memory); nothing is left to report to.
    }
}

// Threads that start when every existing one is busy and end after staying idle for a while.
// Each thread holds the pool alive, so the pool outlives its last thread however they finish.
class ElasticPool : public std::enable_shared_from_this<ElasticPool> {
public:
    ElasticPool(const char* what, std::size_t max_threads)
        : m_what(what)
        , m_max_threads(max_threads)
    {
    }

    void submit(std::function<void()> job)
    {
        std::unique_lock lock(m_mutex);
        if (m_stopping)
            return;
        m_queue.push_back(std::move(job));
        // Every queued job needs a thread of its own: an idle one, or a new one while allowed.
        if (m_idle >= m_queue.size() || m_live >= m_max_threads) {
            m_work.notify_one();
            return;
        }
        ++m_live;
        try {
            std::thread([self = shared_from_this()] { self->run(); }).detach();
        } catch (const std::system_error& error) {
            --m_live;
            log_line("", std::string("runtime: could not start a thread for a ") + m_what + ": " + error.what());
            m_work.notify_one();
        }
    }

    // Ends the pool once the queue is drained and every running job has returned.
    void shut_down()
    {
        std::unique_lock lock(m_mutex);
        m_stopping = true;
        m_work.notify_all();
        m_exited.wait(lock, [&] { return m_live == 0; });
        // Jobs left because no thread could be started are dropped with the pool.
        m_queue.clear();
    }

private:
    void run()
    {
        std::unique_lock lock(m_mutex);
        for (;;) {
            if (!m_queue.empty()) {
                auto job = std::move(m_queue.front());
                m_queue.pop_front();
                lock.unlock();
                try {
                    job();
                } catch (...) {
                    log_escaped_exception(m_what, std::current_exception());
                }
                // Destroy the closure (and what it captured) before taking the lock again.
                job = nullptr;
                lock.lock();
                continue;
            }
            if (m_stopping)
                break;
            ++m_idle;
            bool woken = m_work.wait_for(lock, idle_timeout, [&] { return !m_queue.empty() || m_stopping; });
            --m_idle;
            if (!woken)
                break;
        }
        --m_live;
        m_exited.notify_all();
    }

    static constexpr std::chrono::seconds idle_timeout { 10 };

    const char* m_what;
    std::size_t m_max_threads;
    std::mutex m_mutex;
    std::condition_variable m_work;
    std::condition_variable m_exited;
    std::deque<std::function<void()>> m_queue;
    std::size_t m_live = 0;
    std::size_t m_idle = 0;
    bool m_stopping = false;
};

// One thread that sleeps on the runtime's clock until the earliest timer is due and then hands
// the timer's closure to the task pool. A new earlier timer (or a cancellation) cuts the sleep
// short so the thread can look again.
class TimerService {
public:
    TimerService(Clock& clock, std::function<void(std::function<void()>)> run)
        : m_clock(clock)
        , m_run(std::move(run))
        , m_thread([this] { loop(); })
    {
    }

    ~TimerService() { shut_down(); }

    TimerId add(Clock::Duration delay, std::function<void()> fn)
    {
        std::lock_guard lock(m_mutex);
        if (m_stopping)
            return 0;
        TimerId id = ++m_last_id;
        auto deadline = m_clock.monotonic_now() + delay;
        m_timers.emplace(Key { deadline, id }, std::move(fn));
        m_deadlines.emplace(id, deadline);
        if (m_sleeping && deadline < m_sleeping_until)
            m_interrupt.request_stop();
        m_changed.notify_one();
        return id;
    }

    bool cancel(TimerId id)
    {
        std::lock_guard lock(m_mutex);
        auto found = m_deadlines.find(id);
        if (found == m_deadlines.end())
            return false;
        m_timers.erase(Key { found->second, id });
        m_deadlines.erase(found);
        if (m_sleeping)
            m_interrupt.request_stop();
        return true;
    }

    void shut_down()
    {
        {
            std::lock_guard lock(m_mutex);
            if (m_stopping)
                return;
            m_stopping = true;
            m_timers.clear();
            m_deadlines.clear();
            m_interrupt.request_stop();
            m_changed.notify_all();
        }
        if (m_thread.joinable())
            m_thread.join();
    }

private:
    using Key = std::pair<Clock::MonotonicTime, TimerId>;

    void loop()
    {
        std::unique_lock lock(m_mutex);
        while (!m_stopping) {
            if (m_timers.empty()) {
                m_changed.wait(lock, [&] { return m_stopping || !m_timers.empty(); });
                continue;
            }
            auto earliest = m_timers.begin();
            if (m_clock.monotonic_now() >= earliest->first.first) {
                auto fn = std::move(earliest->second);
                m_deadlines.erase(earliest->first.second);
                m_timers.erase(earliest);
                lock.unlock();
                m_run(std::move(fn));
                lock.lock();
                continue;
            }
            m_interrupt = std::stop_source();
            auto token = m_interrupt.get_token();
            m_sleeping = true;
            m_sleeping_until = earliest->first.first;
            lock.unlock();
            m_clock.sleep_until(m_sleeping_until, token);
            lock.lock();
            m_sleeping = false;
        }
    }

    Clock& m_clock;
    std::function<void(std::function<void()>)> m_run;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::map<Key, std::function<void()>> m_timers;
    std::unordered_map<TimerId, Clock::MonotonicTime> m_deadlines;
    TimerId m_last_id = 0;
    bool m_stopping = false;
    bool m_sleeping = false;
    Clock::MonotonicTime m_sleeping_until {};
    std::stop_source m_interrupt;
    std::thread m_thread; // last: starts after every other member exists
};

} // namespace detail

namespace {
// Bounds the threads a flood of work can start; work beyond them waits in the queue.
constexpr std::size_t max_task_threads = 256;
constexpr std::size_t max_blocking_threads = 512;
} // namespace

Runtime::Runtime(Clock& clock)
    : m_clock(clock)
    , m_tasks(std::make_shared<detail::ElasticPool>("task", max_task_threads))
    , m_blocking(std::make_shared<detail::ElasticPool>("blocking job", max_blocking_threads))
{
    m_timers
        = std::make_unique<detail::TimerService>(m_clock, [this](std::function<void()> fn) { spawn(std::move(fn)); });
}

Runtime::~Runtime()
{
    m_stop.request_stop();
    m_timers->shut_down();
    m_tasks->shut_down();
    m_blocking->shut_down();
}

Runtime& Runtime::global()
{
    // Never destroyed: detached work may still run while the process exits.
    static Runtime* runtime = new Runtime(SystemClock::instance());
    return *runtime;
}

void Runtime::spawn(std::function<void()> task)
{
    m_tasks->submit(std::move(task));
}

void Runtime::submit_blocking(std::function<void()> job)
{
    m_blocking->submit(std::move(job));
}

TimerId Runtime::after(Clock::Duration delay, std::function<void()> fn)
{
    return m_timers->add(delay, std::move(fn));
}

bool Runtime::cancel_timer(TimerId id)
{
    return m_timers->cancel(id);
}

void Runtime::set_main_poster(MainPoster poster)
{
    std::vector<std::function<void()>> backlog;
    {
        std::lock_guard lock(m_main_mutex);
        m_main_poster = poster;
        m_main_thread = std::this_thread::get_id();
        backlog.swap(m_main_backlog);
    }
    for (auto& fn : backlog)
        poster(std::move(fn));
}

void Runtime::post_main(std::function<void()> fn)
{
    post_main_raw([fn = std::move(fn)]() mutable {
        try {
            fn();
        } catch (...) {
            detail::log_escaped_exception("main-loop closure", std::current_exception());
        }
    });
}

void Runtime::post_main_raw(std::function<void()> fn)
{
    MainPoster poster;
    {
        std::lock_guard lock(m_main_mutex);
        if (!m_main_poster) {
            m_main_backlog.push_back(std::move(fn));
            return;
        }
        poster = m_main_poster;
    }
    poster(std::move(fn));
}

bool Runtime::is_main_thread() const
{
    std::lock_guard lock(m_main_mutex);
    return m_main_thread && *m_main_thread == std::this_thread::get_id();
}

} // namespace orr
