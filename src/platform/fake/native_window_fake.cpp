/*
 * Hands out native handles for fake windows and answers monitor and compositing queries from
 * values the test has set. Queries and handle calls first require the main thread; the setters
 * only take the mutex. Each handle records its calls in the app's log under a "native." prefix and
 * shares ownership of its window, so the label stays readable after the window closes.
 */
#include "platform/fake/native_window_fake.h"

#include <cstdio>

namespace orr::platform::fake {
namespace {

std::string hex(uint64_t value)
{
    // Room for "0x", 16 digits and the terminator, 19 characters in all; 257 becomes "0x101".
    char text[24];
    std::snprintf(text, sizeof text, "0x%llx", static_cast<unsigned long long>(value));
    return text;
}

class FakeNativeWindow final : public NativeWindow {
public:
    FakeNativeWindow(FakeApp& app, std::shared_ptr<FakeWindow> window, uint32_t number)
        : m_app(app)
        , m_window(std::move(window))
        , m_number(number)
    {
    }

    uint32_t window_number() override
    {
        call("window_number");
        return m_number;
    }
    void set_collection_behavior(uint64_t bits) override { call("set_collection_behavior", hex(bits)); }
    void set_level(int level) override
    {
        // Forwarded so that the window's own state follows the native call; the result is dropped
        // because this method returns nothing.
        call("set_level", std::to_string(level));
        (void)m_window->set_level(level);
    }
    void make_key_and_order_front(uint32_t event_time) override
    {
        call("make_key_and_order_front", std::to_string(event_time));
    }
    void on_destroyed(std::function<void()> callback) override
    {
        call("on_destroyed");
        // A closed window has already run its listeners, so the callback runs at once, before this
        // call returns. Otherwise the window keeps it until it closes.
        if (m_window->is_closed())
            return callback();
        m_window->add_destroy_listener(std::move(callback));
    }

private:
    void call(const std::string& what, const std::string& detail = {})
    {
        m_app.require_main_thread("NativeWindow::" + what);
        m_app.log().record("native." + what + " " + m_window->label() + (detail.empty() ? "" : " " + detail));
    }

    FakeApp& m_app;
    std::shared_ptr<FakeWindow> m_window;
    uint32_t m_number;
};

} // namespace

std::shared_ptr<NativeWindow> FakeNativeWindows::native_window(const std::shared_ptr<Window>& window)
{
    m_app.require_main_thread("NativeWindows::native_window");
    // The cast yields null for a null pointer or another Window type, so both end in the same null
    // return as a closed window.
    auto fake = std::dynamic_pointer_cast<FakeWindow>(window);
    if (!fake || fake->is_closed())
        return nullptr;
    std::lock_guard lock(m_mutex);
    if (m_withheld[fake->label()])
        return nullptr;
    ++m_handed_out;
    auto number = m_numbers.find(fake->label());
    // Without a number set for the label, the value is 0x1000 plus the count of handles so far,
    // this one included, so asking twice for one window gives different numbers.
    uint32_t value = number != m_numbers.end() ? number->second : 0x1000 + m_handed_out;
    return std::make_shared<FakeNativeWindow>(m_app, std::move(fake), value);
}

std::optional<MonitorInfo> FakeNativeWindows::primary_monitor()
{
    m_app.require_main_thread("NativeWindows::primary_monitor");
    std::lock_guard lock(m_mutex);
    return m_monitor;
}

std::vector<MonitorInfo> FakeNativeWindows::monitors()
{
    m_app.require_main_thread("NativeWindows::monitors");
    std::lock_guard lock(m_mutex);
    // An explicit list wins even when empty, which is how a test gets no monitors while a primary
    // is set. Without one, the primary alone is reported, if there is one.
    if (m_monitors)
        return *m_monitors;
    return m_monitor ? std::vector<MonitorInfo> { *m_monitor } : std::vector<MonitorInfo> {};
}

bool FakeNativeWindows::has_compositing_manager()
{
    m_app.require_main_thread("NativeWindows::has_compositing_manager");
    std::lock_guard lock(m_mutex);
    return m_compositing;
}

void FakeNativeWindows::set_primary_monitor(std::optional<MonitorInfo> monitor)
{
    std::lock_guard lock(m_mutex);
    m_monitor = monitor;
}

void FakeNativeWindows::set_monitors(std::vector<MonitorInfo> monitors)
{
    std::lock_guard lock(m_mutex);
    m_monitors = std::move(monitors);
}

void FakeNativeWindows::set_compositing_manager(bool running)
{
    std::lock_guard lock(m_mutex);
    m_compositing = running;
}

void FakeNativeWindows::set_window_number(std::string label, uint32_t number)
{
    std::lock_guard lock(m_mutex);
    // Read when a handle is created; handles already given out keep their number.
    m_numbers[std::move(label)] = number;
}

void FakeNativeWindows::withhold_native(std::string label)
{
    std::lock_guard lock(m_mutex);
    // Affects later requests only; existing handles keep working.
    m_withheld[std::move(label)] = true;
}

} // namespace orr::platform::fake
