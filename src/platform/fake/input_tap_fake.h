// An input tap source whose events the test delivers. It can refuse to create a tap, and counts
// creations and re-enables; a created tap serves until it is stopped or the test ends it.
#pragma once

#include "platform/api/input_tap.h"

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>

namespace orr::platform::fake {

class FakeInputTapSource final : public InputTapSource {
public:
    Result<std::unique_ptr<InputTap>> create(TapCallback callback, TapLocationWanted wanted = {}) override
    {
        std::lock_guard lock(m_state->mutex);
        m_state->wanted = std::move(wanted);
        ++m_state->creations;
        m_state->changed.notify_all();
        if (m_state->refuse)
            return Error("the tap was refused");
        m_state->callback = std::move(callback);
        m_state->ended = false;
        return std::unique_ptr<InputTap>(std::make_unique<Tap>(m_state));
    }

    // Whether the last created tap would work out the place of an event of `type`.
    bool location_wanted(uint32_t type) const
    {
        std::lock_guard lock(m_state->mutex);
        return !m_state->wanted || m_state->wanted(type);
    }

    void refuse(bool refuse)
    {
        std::lock_guard lock(m_state->mutex);
        m_state->refuse = refuse;
    }
    // Calls the running tap's callback on the calling thread; false when no tap serves.
    bool deliver(const TapEvent& event)
    {
        TapCallback callback;
        {
            std::lock_guard lock(m_state->mutex);
            if (!m_state->serving)
                return false;
            callback = m_state->callback;
        }
        callback(event);
        return true;
    }
    // Ends the running tap, as a lost connection would.
    void end_tap()
    {
        std::lock_guard lock(m_state->mutex);
        m_state->ended = true;
        m_state->changed.notify_all();
    }
    // Waits (in real time, bounded) until a tap serves, or until `count` creations were tried.
    bool wait_serving(std::chrono::milliseconds timeout = std::chrono::seconds(5))
    {
        std::unique_lock lock(m_state->mutex);
        return m_state->changed.wait_for(lock, timeout, [&] { return m_state->serving; });
    }
    bool wait_not_serving(std::chrono::milliseconds timeout = std::chrono::seconds(5))
    {
        std::unique_lock lock(m_state->mutex);
        return m_state->changed.wait_for(lock, timeout, [&] { return !m_state->serving; });
    }
    bool wait_creations(int count, std::chrono::milliseconds timeout = std::chrono::seconds(5))
    {
        std::unique_lock lock(m_state->mutex);
        return m_state->changed.wait_for(lock, timeout, [&] { return m_state->creations >= count; });
    }
    int creations() const
    {
        std::lock_guard lock(m_state->mutex);
        return m_state->creations;
    }
    int enables() const
    {
        std::lock_guard lock(m_state->mutex);
        return m_state->enables;
    }

private:
    struct State {
        mutable std::mutex mutex;
        std::condition_variable_any changed;
        TapCallback callback;
        TapLocationWanted wanted;
        bool refuse = false;
        bool serving = false;
        bool ended = false;
        int creations = 0;
        int enables = 0;
    };

    class Tap final : public InputTap {
    public:
        explicit Tap(std::shared_ptr<State> state)
            : m_state(std::move(state))
        {
        }
        void run(std::stop_token stop) override
        {
            std::unique_lock lock(m_state->mutex);
            m_state->serving = true;
            m_state->changed.notify_all();
            m_state->changed.wait(lock, stop, [&] { return m_state->ended; });
            m_state->serving = false;
            m_state->changed.notify_all();
        }
        void enable() override
        {
            std::lock_guard lock(m_state->mutex);
            ++m_state->enables;
        }

    private:
        std::shared_ptr<State> m_state;
    };

    std::shared_ptr<State> m_state = std::make_shared<State>();
};

} // namespace orr::platform::fake
