// A modifier source whose flags the test sets.
#pragma once

#include "platform/api/modifiers.h"

#include <atomic>

namespace orr::platform::fake {

class FakeModifierSource final : public ModifierSource {
public:
    uint64_t current_flags() override
    {
        m_queries.fetch_add(1);
        return m_flags.load();
    }

    void set_flags(uint64_t flags) { m_flags.store(flags); }
    int queries() const { return m_queries.load(); }

private:
    // Atomics let a test change the flags while another thread queries them, without a lock.
    // Reading the flags directly through set_flags's counterpart, current_flags, always counts as
    // a query.
    std::atomic<uint64_t> m_flags { 0 };
    std::atomic<int> m_queries { 0 };
};

} // namespace orr::platform::fake
