// Recording stand-ins for the notification center and the tray (platform/api/notifications.h).
#pragma once

#include "platform/api/notifications.h"

#include <optional>
#include <string>
#include <vector>

namespace orr::platform::fake {

// Deliveries and removals go into public vectors that the test reads directly, while click and
// dismiss call the stored listeners at once, on the caller's thread. Nothing here is locked, so
// calls must not overlap between threads.
class FakeNotificationCenter final : public NotificationCenter {
public:
    bool available() override { return is_available; }
    void deliver(const DesktopNotification& notification) override { delivered.push_back(notification); }
    void remove(const std::vector<std::string>& identifiers) override { removed.push_back(identifiers); }
    // Each call replaces both listeners together; an empty function switches that report off.
    void set_listeners(
        std::function<void(const std::string&)> clicked, std::function<void(const std::string&)> gone) override
    {
        m_clicked = std::move(clicked);
        m_gone = std::move(gone);
    }

    // As the desktop reports them.
    void click(const std::string& identifier) const
    {
        // Calling an empty std::function throws, so a click before set_listeners does nothing.
        if (m_clicked)
            m_clicked(identifier);
    }
    void dismiss(const std::string& identifier) const
    {
        if (m_gone)
            m_gone(identifier);
    }

    bool is_available = true;
    std::vector<DesktopNotification> delivered;
    // One entry per remove call.
    std::vector<std::vector<std::string>> removed;

private:
    std::function<void(const std::string&)> m_clicked;
    std::function<void(const std::string&)> m_gone;
};

// Keeps the spec and handlers of the last successful create; choose and send then call those
// handlers directly, as the tray would.
class FakeTrayService final : public TrayService {
public:
    Result<void> create(const TraySpec& made, std::function<void(std::string_view)> on_menu,
        std::function<void(const TrayEvent&)> on_event) override
    {
        // The exchange reads the failure and clears it in one step, so one fail_next spoils one
        // create. The early return leaves the earlier spec and handlers in place.
        if (auto failure = std::exchange(m_failure, std::nullopt))
            return Error(*failure);
        spec = made;
        m_on_menu = std::move(on_menu);
        m_on_event = std::move(on_event);
        return {};
    }

    // Failures do not queue: a second call before create replaces the first message.
    void fail_next(std::string message) { m_failure = std::move(message); }
    void choose(std::string_view id) const
    {
        if (m_on_menu)
            m_on_menu(id);
    }
    void send(const TrayEvent& event) const
    {
        if (m_on_event)
            m_on_event(event);
    }

    std::optional<TraySpec> spec;

private:
    std::optional<std::string> m_failure;
    std::function<void(std::string_view)> m_on_menu;
    std::function<void(const TrayEvent&)> m_on_event;
};

} // namespace orr::platform::fake
