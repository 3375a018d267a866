/*
 * Records update messages and enforces the thread rule by comparing each caller with the thread
 * that ran the constructor. The object must therefore be constructed on the test's main thread.
 */
#include "platform/fake/update_ui_fake.h"

#include <cstdio>
#include <cstdlib>

namespace orr::platform::fake {

FakeUpdateUi::FakeUpdateUi()
    : m_main_thread(std::this_thread::get_id())
{
}

void FakeUpdateUi::show_update_message(const UpdateMessage& message)
{
    if (std::this_thread::get_id() != m_main_thread) {
        std::fprintf(stderr, "FakeUpdateUi: show_update_message called off the main thread (\"%s\")\n",
            message.headline.c_str());
        std::abort();
    }
    // Still needed although one thread writes: messages() has no thread check and may copy the
    // list from elsewhere.
    std::lock_guard lock(m_mutex);
    m_messages.push_back(message);
}

std::vector<UpdateMessage> FakeUpdateUi::messages() const
{
    std::lock_guard lock(m_mutex);
    return m_messages;
}

} // namespace orr::platform::fake
