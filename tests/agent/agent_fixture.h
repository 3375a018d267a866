// A fresh Agent over recording fakes, for the unit tests.
#pragma once

#include "agent/agent.h"
#include "core/json.h"
#include "platform/fake/modifiers_fake.h"
#include "platform/fake/pointer_fake.h"

#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace orr::agent::testing {

struct EmittedEvent {
    std::string name;
    json payload;
    bool operator==(const EmittedEvent&) const = default;
};

class EventRecorder {
public:
    // The returned callable keeps a pointer to this recorder, so the recorder must stay in place
    // and outlive whoever holds the emitter. An event is stored before the failure check, so a
    // failed emit still shows up in events().
    Emitter emitter()
    {
        return [this](std::string_view name, const json& payload) -> Result<void> {
            std::lock_guard lock(m_mutex);
            m_events.push_back({ std::string(name), payload });
            if (m_fail)
                return Error("no window listens");
            return {};
        };
    }
    // Hands out a copy made under the lock, so a test can loop over it while watcher threads go on
    // emitting.
    std::vector<EmittedEvent> events() const
    {
        std::lock_guard lock(m_mutex);
        return m_events;
    }
    void fail_emits() { m_fail = true; }

private:
    mutable std::mutex m_mutex;
    std::vector<EmittedEvent> m_events;
    bool m_fail = false;
};

// The agent is declared last and so destroyed first, while the recorder and the fakes it points to
// still exist.
struct AgentFixture {
    EventRecorder events;
    platform::fake::FakeModifierSource modifiers;
    platform::fake::FakePointer pointer;
    std::unique_ptr<Agent> agent;

    explicit AgentFixture(platform::ShortcutService* shortcuts = nullptr)
    {
        agent = std::make_unique<Agent>(AgentServices { events.emitter(), &modifiers, &pointer, shortcuts });
    }
};

} // namespace orr::agent::testing
