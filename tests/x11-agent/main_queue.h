// Plays the main loop for the X11 services in tests: a service posts here, the test's thread runs
// what was posted.
#pragma once

#include "platform/linux/shortcuts_x11.h"

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>

namespace orr::testing {

class MainQueue {
public:
    platform::linux_backend::MainPoster poster()
    {
        return [this](std::function<void()> task) {
            std::lock_guard lock(m_mutex);
            m_tasks.push_back(std::move(task));
            m_changed.notify_all();
        };
    }

    // Runs posted tasks for `duration`.
    void run_for(std::chrono::milliseconds duration)
    {
        run_until([] { return false; }, duration);
    }

    // Runs posted tasks until `done()` holds or `limit` has passed; whether `done()` held.
    bool run_until(const std::function<bool()>& done, std::chrono::milliseconds limit)
    {
        auto end = std::chrono::steady_clock::now() + limit;
        std::unique_lock lock(m_mutex);
        while (!done()) {
            if (!m_tasks.empty()) {
                auto task = std::move(m_tasks.front());
                m_tasks.pop_front();
                lock.unlock();
                task();
                lock.lock();
                continue;
            }
            if (m_changed.wait_until(lock, end) == std::cv_status::timeout && m_tasks.empty())
                return done();
        }
        return true;
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::deque<std::function<void()>> m_tasks;
};

} // namespace orr::testing
