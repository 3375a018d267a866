// A module queue the test drains by hand: posted work waits until drain(), run() runs at once.
#pragma once

#include "platform/api/accessibility.h"

#include <cstddef>
#include <functional>
#include <vector>

namespace orr::pelloch_ax::testing {

class ManualQueue final : public platform::AccessibilityQueue {
public:
    void post(std::function<void()> job) override { m_pending.push_back(std::move(job)); }
    void run(std::function<void()> job) override { job(); }

    // Runs what was posted, including work posted meanwhile.
    void drain()
    {
        while (!m_pending.empty()) {
            auto job = std::move(m_pending.front());
            m_pending.erase(m_pending.begin());
            job();
        }
    }
    std::size_t pending() const { return m_pending.size(); }

private:
    std::vector<std::function<void()>> m_pending;
};

} // namespace orr::pelloch_ax::testing
