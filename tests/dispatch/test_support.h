// Running one request through the dispatcher and collecting its answers.
#pragma once

#include "lib/bridge/dispatcher.h"
#include "reply_answers.h"

#include <condition_variable>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace orr::testing {

// Runs spawned tasks on their own threads and joins them at the end of the test.
class ThreadSpawner {
public:
    ~ThreadSpawner() { join(); }
    std::function<void(std::function<void()>)> spawner()
    {
        return [this](std::function<void()> task) {
            std::lock_guard lock(m_mutex);
            ++m_spawned;
            m_threads.emplace_back(std::move(task));
        };
    }
    void join()
    {
        std::vector<std::thread> threads;
        {
            std::lock_guard lock(m_mutex);
            threads.swap(m_threads);
        }
        for (auto& t : threads)
            t.join();
    }
    int spawned()
    {
        std::lock_guard lock(m_mutex);
        return m_spawned;
    }

private:
    std::mutex m_mutex;
    std::vector<std::thread> m_threads;
    int m_spawned = 0;
};

// Dispatches one request and waits for its (first) answer.
inline std::string run_command(
    CommandDispatcher& dispatcher, const std::string& name, CommandPayload payload, const std::string& label = "main")
{
    Answers answers;
    bool handled = dispatcher.dispatch_command(CommandRequest { name, std::move(payload), label, answers.handle() });
    if (!handled)
        return "unhandled";
    answers.wait_for_one();
    return answers.first();
}

} // namespace orr::testing
