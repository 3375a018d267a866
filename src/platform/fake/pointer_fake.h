// A pointer whose position the test sets; warps are recorded and move it.
#pragma once

#include "platform/api/pointer.h"

#include <mutex>
#include <optional>
#include <vector>

namespace orr::platform::fake {

class FakePointer final : public PointerSource {
public:
    Result<Point> position() override
    {
        std::lock_guard lock(m_mutex);
        if (m_failure)
            return Error(*m_failure);
        return m_position;
    }

    Result<void> warp(Point where) override
    {
        std::lock_guard lock(m_mutex);
        m_warps.push_back(where);
        m_position = where;
        return {};
    }

    void set_position(Point where)
    {
        std::lock_guard lock(m_mutex);
        m_position = where;
    }
    // Every later position() fails with `message` (none: succeeds again).
    void set_failure(std::optional<std::string> message)
    {
        std::lock_guard lock(m_mutex);
        m_failure = std::move(message);
    }
    std::vector<Point> warps() const
    {
        std::lock_guard lock(m_mutex);
        return m_warps;
    }

private:
    mutable std::mutex m_mutex;
    Point m_position;
    std::optional<std::string> m_failure;
    std::vector<Point> m_warps;
};

} // namespace orr::platform::fake
