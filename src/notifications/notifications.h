// Desktop notifications of the web interface: posting a banner, the registry of what was
// delivered, withdrawing by group or by surface, and the click that brings the user back.
//
// The desktop's notification service cannot list what it shows, so the registry here keeps one
// entry per delivered notification (identifier, thread id, user info, delivery time) until the
// service reports it dismissed or closed, and the withdrawals filter it. A click stores the
// notification's path (if it has one) for the page to take, brings the main window back and
// tells the main page.
//
// Thread: post may be called from any thread (the command runs as a task) and hands the
// delivery to the main loop; everything else runs on the main thread. Each mutex is held for one
// read or write.
#pragma once

#include "commands/bodies.h"
#include "core/clock.h"
#include "core/mutex.h"
#include "platform/api/app.h"
#include "platform/api/notifications.h"

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace orr::notifications {

// What a post answers when the desktop has no notification server to show it.
inline constexpr std::string_view not_available_text
    = "desktop notifications need a notification server on the session bus (org.freedesktop.Notifications)";
inline constexpr std::string_view opened_event = "desktop-notification-opened";

struct Banner {
    std::string title;
    std::string body;
    std::optional<std::string> subtitle;
    std::optional<std::string> group;
    std::optional<std::string> id;
    std::optional<std::string> path;
    std::optional<std::string> surface;
};

struct Delivered {
    std::string identifier;
    // The group, or "" when the banner had none (the same as an empty group).
    std::string thread_id;
    std::optional<std::string> path;
    std::optional<std::string> surface;
    double delivered_ms = 0;
};

// Whether a delivered notification's surface passes a withdrawal of `surface`: it starts with
// `surface` and ends there, or (`nested`) continues after a ":". No surface never passes.
bool surface_matches(const std::optional<std::string>& stored, std::string_view surface, bool nested);

struct NotificationServices {
    platform::App* app = nullptr;
    platform::NotificationCenter* center = nullptr;
    const Clock* clock = nullptr;
    // Sends an event to the pages of one window (the event hub's emit_to).
    std::function<void(std::string_view label, std::string_view event, const nlohmann::json& payload)> emit_to;
    // Where the failure line goes; standard error by default.
    std::function<void(std::string_view line)> error_line;
};

class Notifications {
public:
    explicit Notifications(NotificationServices services);

    // Main thread, once: listens to the center's clicks and dismissals.
    void setup();

    // Posts the banner: the identifier is its id, or a fresh upper-case UUID; delivered now.
    // Fails with not_available_text when notifications cannot be posted.
    Result<void> post(const Banner& banner);
    // The command: post, and on failure one "[Notifications] failed to post ..." line.
    Result<void> show(const Banner& banner);

    void withdraw_group(const std::string& group);
    void withdraw_about(const std::string& surface, bool nested, std::optional<double> before_ms);

    // The user chose a notification: see the top of this file.
    void opened(std::optional<std::string> path);
    // The path of the last click that had one, taken out; none when the mutex is broken.
    std::optional<std::string> take_opened();

    // Tests.
    std::vector<Delivered> delivered() const;
    PoisonableMutex<std::optional<std::string>>& opened_for_test() { return m_opened; }

private:
    void withdraw_matching(const std::function<bool(const Delivered&)>& passes);
    void clicked(const std::string& identifier);
    void gone(const std::string& identifier);

    NotificationServices m_services;
    mutable PoisonableMutex<std::map<std::string, Delivered>> m_delivered;
    PoisonableMutex<std::optional<std::string>> m_opened;
};

// The four command bodies over `notifications`, which must outlive every request.
void install_notification_commands(CommandBodies& bodies, Notifications& notifications);

} // namespace orr::notifications
