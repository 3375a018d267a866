// A text recogniser that answers lines the test scripted, and remembers where it was called.
#pragma once

#include "platform/api/text_recognition.h"

#include <atomic>
#include <mutex>
#include <optional>
#include <thread>

namespace orr::platform::fake {

// Holds one scripted outcome, lines or a failure, which is repeated for each recognize call until
// the test changes it. The mutex lets the test script and inspect it while recognition runs on
// another thread.
class FakeTextRecognizer final : public TextRecognizer {
public:
    Result<std::vector<RecognizedLine>> recognize(const RgbImage& image) override
    {
        std::lock_guard lock(m_mutex);
        // Count, size and thread are noted before the failure check, so failed calls are counted
        // as well.
        ++m_calls;
        m_last_size = { image.width, image.height };
        m_last_thread = std::this_thread::get_id();
        if (m_failure)
            return Error(*m_failure);
        return m_lines;
    }

    void answer(std::vector<RecognizedLine> lines)
    {
        std::lock_guard lock(m_mutex);
        m_lines = std::move(lines);
        // Without this reset an earlier fail would still win over the new lines.
        m_failure.reset();
    }
    // Stays in force for later calls until answer clears it.
    void fail(std::string message)
    {
        std::lock_guard lock(m_mutex);
        m_failure = std::move(message);
    }

    int calls() const
    {
        std::lock_guard lock(m_mutex);
        return m_calls;
    }
    std::pair<int, int> last_size() const
    {
        std::lock_guard lock(m_mutex);
        return m_last_size;
    }
    std::thread::id last_thread() const
    {
        std::lock_guard lock(m_mutex);
        return m_last_thread;
    }

private:
    mutable std::mutex m_mutex;
    std::vector<RecognizedLine> m_lines;
    std::optional<std::string> m_failure;
    int m_calls = 0;
    std::pair<int, int> m_last_size { 0, 0 };
    // Until the first recognize this is the default id, which equals no running thread's id.
    std::thread::id m_last_thread;
};

} // namespace orr::platform::fake
