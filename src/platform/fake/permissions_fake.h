// Permissions the test sets, counting every question.
#pragma once

#include "platform/api/permissions.h"

#include <atomic>
#include <mutex>
#include <string>
#include <vector>

namespace orr::platform::fake {

// The yes/no answers are atomics read through ask, so a test may flip one while another thread is
// asking. Only open_settings takes the mutex.
class FakePermissions final : public Permissions {
public:
    bool accessibility_trusted() override { return ask(trusted); }
    // One call raises both prompts and questions by one. The answer has its own flag, so a test
    // can script a refusal before the prompt (trusted false) and consent after it.
    bool accessibility_trusted_with_prompt() override
    {
        ++prompts;
        return ask(trusted_after_prompt);
    }
    bool screen_capture_preflight() override { return ask(preflight); }
    bool screen_capture_request() override
    {
        ++capture_requests;
        return ask(request);
    }
    bool main_display_image() override { return ask(display_image); }
    bool has_shareable_content_class() override { return ask(shareable_content_class); }
    // Has no answer to give, so it leaves questions unchanged.
    void request_shareable_content() override { ++shareable_content_requests; }
    Result<void> open_settings(const std::string& url) override
    {
        std::lock_guard lock(m_mutex);
        // Recorded before the failure check, so a refused opening shows up in opened too.
        opened.push_back(url);
        if (!open_failure.empty())
            return Error(open_failure);
        return {};
    }

    std::atomic<bool> trusted { true };
    std::atomic<bool> trusted_after_prompt { true };
    std::atomic<bool> preflight { true };
    std::atomic<bool> request { true };
    std::atomic<bool> display_image { true };
    std::atomic<bool> shareable_content_class { false };
    std::atomic<int> prompts { 0 };
    std::atomic<int> capture_requests { 0 };
    std::atomic<int> shareable_content_requests { 0 };
    std::atomic<int> questions { 0 };
    std::vector<std::string> opened;
    // Empty means that open_settings succeeds. The test reaches this and opened without the lock,
    // so not during a call.
    std::string open_failure;

private:
    bool ask(const std::atomic<bool>& answer)
    {
        ++questions;
        return answer.load();
    }
    std::mutex m_mutex;
};

} // namespace orr::platform::fake
