// A mutex that owns its value and can be marked broken.
//
// Shared state (the agent's state, small caches) sits behind a PoisonableMutex<T>. A holder only
// copies or replaces fields; it never sleeps, waits or calls out while holding the guard. When a
// holder leaves by an exception, the guard marks the mutex broken: the value may be half-updated,
// so every later lock() fails with the caller's own text (for example "poisoned lock: another task
// failed inside"), and each caller decides whether to report or ignore that.
//
// Any thread may lock. The guard is move-only and must not outlive the mutex.
#pragma once

#include "core/result.h"

#include <atomic>
#include <exception>
#include <mutex>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

namespace orr {

// The text shared state reports once its mutex is broken.
inline constexpr std::string_view poisoned_lock_message = "poisoned lock: another task failed inside";

template <typename T> class PoisonableMutex {
public:
    class Guard {
    public:
        Guard(Guard&& other) noexcept
            : m_lock(std::move(other.m_lock))
            , m_owner(std::exchange(other.m_owner, nullptr))
            , m_uncaught(other.m_uncaught)
        {
        }
        Guard& operator=(Guard&&) = delete;
        Guard(const Guard&) = delete;
        Guard& operator=(const Guard&) = delete;

        ~Guard()
        {
            // Leaving the critical section by an exception means the value may be half-written.
            if (m_owner && std::uncaught_exceptions() > m_uncaught)
                m_owner->mark_broken();
        }

        T& operator*() const { return m_owner->m_value; }
        T* operator->() const { return &m_owner->m_value; }

    private:
        friend class PoisonableMutex;
        Guard(std::unique_lock<std::mutex> lock, PoisonableMutex* owner)
            : m_lock(std::move(lock))
            , m_owner(owner)
            , m_uncaught(std::uncaught_exceptions())
        {
        }

        std::unique_lock<std::mutex> m_lock;
        PoisonableMutex* m_owner;
        int m_uncaught;
    };

    PoisonableMutex() = default;
    template <typename... Args>
    requires std::is_constructible_v<T, Args...>
    explicit PoisonableMutex(std::in_place_t, Args&&... args)
        : m_value(std::forward<Args>(args)...)
    {
    }
    explicit PoisonableMutex(T value)
        : m_value(std::move(value))
    {
    }

    PoisonableMutex(const PoisonableMutex&) = delete;
    PoisonableMutex& operator=(const PoisonableMutex&) = delete;

    // Waits for the mutex. Fails with `message` (verbatim, no context) once the mutex is broken.
    Result<Guard> lock(std::string_view message)
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        if (m_broken.load(std::memory_order_acquire))
            return Error(std::string(message));
        return Guard(std::move(lock), this);
    }

    // Waits for the mutex and hands over the value even when the mutex is broken, for a holder that
    // inspects or repairs what a failed holder left. The mutex stays broken.
    Guard lock_ignoring_broken() { return Guard(std::unique_lock<std::mutex>(m_mutex), this); }

    // Runs fn(T&) under the lock and returns what it returns, or the broken-lock error.
    template <typename Fn> auto with_lock(std::string_view message, Fn&& fn) -> Result<std::invoke_result_t<Fn, T&>>
    {
        auto guard = lock(message);
        if (guard.is_error())
            return guard.release_error();
        if constexpr (std::is_void_v<std::invoke_result_t<Fn, T&>>) {
            std::forward<Fn>(fn)(*guard.value());
            return {};
        } else {
            return std::forward<Fn>(fn)(*guard.value());
        }
    }

    // Marks the mutex broken for good. Safe to call with or without holding it.
    void mark_broken() { m_broken.store(true, std::memory_order_release); }
    bool is_broken() const { return m_broken.load(std::memory_order_acquire); }

private:
    std::mutex m_mutex;
    std::atomic<bool> m_broken { false };
    T m_value {};
};

} // namespace orr
