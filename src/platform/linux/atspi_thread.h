// The accessibility thread: the one thread of the process that talks AT-SPI.
//
// Every conversation with the accessibility bus runs here, never on the GTK main thread: the
// main loop must stay free to answer the bus's questions about our own windows (the toolkit's
// in-process bridge answers them there), or a query of our own process would wait on itself until
// its time-outs. Jobs run one at a time, in the order posted, on the thread's own GLib main
// context, which also delivers the accessibility bus's signals and the X activation watcher's
// events (atspi_bus.h, x11_desktop.h).
//
// Started on first use and never stopped (the process ends with _exit). Any thread may post;
// a job that throws is logged and the thread goes on.
#pragma once

#include "core/result.h"

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <type_traits>

typedef struct _GMainContext GMainContext;

namespace orr::platform::linux_backend {

class AtspiThread {
public:
    static AtspiThread& instance();

    // Queues `job`; it never runs before post() returns, even when called on the thread itself.
    void post(std::function<void()> job);
    bool is_current() const;
    // The thread's main context, for sources that must dispatch on it. Valid for the process's life.
    GMainContext* context() const;

    // Runs `job` on the thread and waits for its value: at once when already there. Every AT-SPI
    // call made by a job has its own time-out, so this wait is bounded by the job's own work. A job
    // that throws is logged there and reported here as std::runtime_error.
    template <typename Fn> auto run(Fn job) -> std::invoke_result_t<Fn&>
    {
        using Value = std::invoke_result_t<Fn&>;
        if (is_current())
            return job();
        auto result = run_for(std::move(job), std::nullopt);
        if (!result)
            throw std::runtime_error("the accessibility job failed");
        if constexpr (!std::is_void_v<Value>)
            return std::move(*result);
    }

    // The same, waiting at most `timeout`: none when it passed first (the job still runs, later,
    // and its value is dropped) or when the job threw.
    template <typename Fn> auto run_for(Fn job, std::optional<std::chrono::milliseconds> timeout)
    {
        using Raw = std::invoke_result_t<Fn&>;
        using Value = std::conditional_t<std::is_void_v<Raw>, Unit, Raw>;
        if (is_current()) {
            if constexpr (std::is_void_v<Raw>) {
                job();
                return std::optional<Value>(Unit {});
            } else {
                return std::optional<Value>(job());
            }
        }
        struct Shared {
            std::mutex mutex;
            std::condition_variable done_changed;
            bool done = false;
            std::optional<Value> value;
        };
        auto shared = std::make_shared<Shared>();
        post([shared, job = std::move(job)]() mutable {
            std::optional<Value> value;
            try {
                if constexpr (std::is_void_v<Raw>) {
                    job();
                    value.emplace();
                } else {
                    value.emplace(job());
                }
            } catch (...) {
                report_exception();
            }
            std::lock_guard lock(shared->mutex);
            shared->value = std::move(value);
            shared->done = true;
            shared->done_changed.notify_all();
        });
        std::unique_lock lock(shared->mutex);
        if (timeout)
            shared->done_changed.wait_for(lock, *timeout, [&] { return shared->done; });
        else
            shared->done_changed.wait(lock, [&] { return shared->done; });
        return shared->done ? std::move(shared->value) : std::optional<Value>();
    }

private:
    AtspiThread();
    static void report_exception() noexcept;

    struct State;
    std::unique_ptr<State> m_state;
};

} // namespace orr::platform::linux_backend
