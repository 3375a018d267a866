// A recording update window: every message shown lands in messages(), in order. Strict like the
// rest of the fake: a call from any thread but the one that created it (the test's main thread)
// prints what went wrong and aborts.
#pragma once

#include "platform/api/update_ui.h"

#include <mutex>
#include <thread>
#include <vector>

namespace orr::platform::fake {

class FakeUpdateUi final : public UpdateUi {
public:
    FakeUpdateUi();

    void show_update_message(const UpdateMessage& message) override;

    std::vector<UpdateMessage> messages() const;

private:
    std::thread::id m_main_thread;
    mutable std::mutex m_mutex;
    std::vector<UpdateMessage> m_messages;
};

} // namespace orr::platform::fake
