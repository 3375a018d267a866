// Recording native windows over the fake application: every call lands in the FakeApp's call log
// ("native.window_number agent-island", "native.set_collection_behavior agent-island 0x20159",
// "native.set_level agent-island 50", "native.make_key_and_order_front agent-island 4242"),
// and the primary monitor and the compositing answer are set by the test. Window numbers are
// given per label by the test (default 0x1000 + the count of windows asked for). Main-thread
// only, like the real ones: a call from another thread aborts.
#pragma once

#include "platform/api/native_window.h"
#include "platform/fake/fake_app.h"

#include <map>
#include <mutex>

namespace orr::platform::fake {

class FakeNativeWindows final : public NativeWindows {
public:
    explicit FakeNativeWindows(FakeApp& app)
        : m_app(app)
    {
    }

    std::shared_ptr<NativeWindow> native_window(const std::shared_ptr<Window>& window) override;
    std::optional<MonitorInfo> primary_monitor() override;
    std::vector<MonitorInfo> monitors() override;
    bool has_compositing_manager() override;

    // Test side; any thread.
    void set_primary_monitor(std::optional<MonitorInfo> monitor);
    // The attached monitors (default: the primary monitor alone).
    void set_monitors(std::vector<MonitorInfo> monitors);
    void set_compositing_manager(bool running);
    void set_window_number(std::string label, uint32_t number);
    // native_window answers null for this label (the native window cannot be had).
    void withhold_native(std::string label);

private:
    FakeApp& m_app;
    std::mutex m_mutex;
    std::optional<MonitorInfo> m_monitor = MonitorInfo { Size { 2880, 1800 }, 2 };
    std::optional<std::vector<MonitorInfo>> m_monitors;
    bool m_compositing = true;
    std::map<std::string, uint32_t> m_numbers;
    std::map<std::string, bool> m_withheld;
    uint32_t m_handed_out = 0;
};

} // namespace orr::platform::fake
