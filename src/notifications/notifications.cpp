/*
 * Posts desktop banners through a notification center and keeps a registry of them, so they can be
 * withdrawn by group or surface and a click can be traced to its path. Posting adds an entry,
 * withdrawal or the center's report that a banner is gone erases it, and a click copies its path
 * into a one-place store for the page to take. Registry and store have separate locks, and the
 * center is called only after the registry's is released. setup() must run before clicks and
 * removals reach this object.
 */
#include "notifications/notifications.h"

#include "core/debug_text.h"
#include "core/encoding.h"

#include <cstdio>

namespace orr::notifications {

namespace {

constexpr std::string_view registry_lock = "notification registry lock";
constexpr std::string_view opened_lock = "opened notification lock";
constexpr std::string_view main_label = "main";
constexpr size_t registry_limit = 1024;

// Changes ASCII letters only, whatever the locale; used for generated identifiers.
std::string upper(std::string text)
{
    for (char& c : text)
        if (c >= 'a' && c <= 'z')
            c = char(c - 'a' + 'A');
    return text;
}

} // namespace

// With surface "chat:1", a stored "chat:1" matches, "chat:1:reply" matches only when nested, and
// "chat:12" never does, because the character after the prefix must be ':'. The size test before
// it keeps that index in range.
bool surface_matches(const std::optional<std::string>& stored, std::string_view surface, bool nested)
{
    if (!stored || !std::string_view(*stored).starts_with(surface))
        return false;
    if (stored->size() == surface.size())
        return true;
    return nested && (*stored)[surface.size()] == ':';
}

Notifications::Notifications(NotificationServices services)
    : m_services(std::move(services))
{
}

void Notifications::setup()
{
    if (!m_services.center)
        return;
    // Both listeners capture `this`, so this object must outlive the center's use of them.
    m_services.center->set_listeners([this](const std::string& identifier) { clicked(identifier); },
        [this](const std::string& identifier) { gone(identifier); });
}

Result<void> Notifications::post(const Banner& banner)
{
    if (!m_services.center || !m_services.center->available())
        return Error(std::string(not_available_text));
    Delivered entry;
    // An empty id counts as missing and gets a fresh one; otherwise the caller's id is the
    // registry key.
    entry.identifier = banner.id && !banner.id->empty() ? *banner.id : upper(uuid_v4());
    entry.thread_id = banner.group.value_or("");
    entry.path = banner.path;
    entry.surface = banner.surface;
    // Seconds become milliseconds, the unit withdraw_about compares with: 1.5 s is stored as 1500.
    entry.delivered_ms
        = (m_services.clock ? m_services.clock->wall_seconds() : SystemClock::instance().wall_seconds()) * 1000.0;

    platform::DesktopNotification notification;
    notification.identifier = entry.identifier;
    notification.title = banner.title;
    if (banner.subtitle && !banner.subtitle->empty())
        notification.subtitle = banner.subtitle;
    notification.body = banner.body;

    // A broken registry only loses the later withdrawal of this one; it is still shown.
    (void)m_delivered.with_lock(registry_lock, [&](auto& delivered) {
        // Registered before delivery, so an early click already finds its entry. A repeated id
        // overwrites the old entry and does not grow the registry.
        delivered[entry.identifier] = entry;
        // Banners the service keeps (expired ones) are never reported gone: forget the oldest.
        while (delivered.size() > registry_limit) {
            // A linear scan by delivery time, since the registry is keyed by identifier. One post
            // adds at most one entry, so normally one is dropped, from 1025 to 1024.
            auto oldest = delivered.begin();
            for (auto it = delivered.begin(); it != delivered.end(); ++it)
                if (it->second.delivered_ms < oldest->second.delivered_ms)
                    oldest = it;
            delivered.erase(oldest);
        }
    });
    // Called outside the lock: a listener invoked during delivery would need the same registry
    // lock.
    m_services.center->deliver(notification);
    return {};
}

Result<void> Notifications::show(const Banner& banner)
{
    auto posted = post(banner);
    if (posted.is_error()) {
        std::string line
            = "[Notifications] failed to post " + debug_form(banner.title) + ": " + posted.error().chain() + "\n";
        if (m_services.error_line)
            m_services.error_line(line);
        else
            std::fputs(line.c_str(), stderr);
    }
    // Logging does not swallow the error; the caller still receives it.
    return posted;
}

// Erases matches under the lock, then has the center remove them after releasing it. `passes` runs
// while the lock is held and must not use the registry itself. With no available center, the
// entries stay.
void Notifications::withdraw_matching(const std::function<bool(const Delivered&)>& passes)
{
    if (!m_services.center || !m_services.center->available())
        return;
    std::vector<std::string> identifiers;
    (void)m_delivered.with_lock(registry_lock, [&](auto& delivered) {
        for (auto it = delivered.begin(); it != delivered.end();) {
            if (passes(it->second)) {
                identifiers.push_back(it->first);
                it = delivered.erase(it);
            } else {
                ++it;
            }
        }
    });
    if (!identifiers.empty())
        m_services.center->remove(identifiers);
}

void Notifications::withdraw_group(const std::string& group)
{
    // Banners posted without a group are stored with an empty one, so an empty `group` withdraws
    // all of those.
    withdraw_matching([&](const Delivered& entry) { return entry.thread_id == group; });
}

void Notifications::withdraw_about(const std::string& surface, bool nested, std::optional<double> before_ms)
{
    withdraw_matching([&](const Delivered& entry) {
        // The limit is inclusive: with 1000, an entry from 1000 is withdrawn and one from 1000.5
        // stays.
        if (before_ms && entry.delivered_ms > *before_ms)
            return false;
        return surface_matches(entry.surface, surface, nested);
    });
}

void Notifications::opened(std::optional<std::string> path)
{
    // Stored before the app check, so take_opened can return it even if no event is sent. Without
    // a path, an earlier stored one is kept.
    if (path)
        (void)m_opened.with_lock(opened_lock, [&](auto& opened) { opened = *path; });
    platform::App* app = m_services.app;
    if (!app)
        return;
    // Each step on the loop, in order, failures ignored; the page hears of it last.
    app->post_main([app] {
        // The window is looked up when each task runs, so one closed in the meantime is simply
        // skipped.
        if (auto main = app->window(main_label))
            (void)main->unminimize();
    });
    app->post_main([app] {
        if (auto main = app->window(main_label))
            (void)main->show();
    });
    app->post_main([app] {
        if (auto main = app->window(main_label))
            (void)main->focus();
    });
    // Holds copies of the callback and path rather than `this`; a missing path is sent as JSON
    // null.
    app->post_main([emit = m_services.emit_to, path = std::move(path)] {
        if (emit)
            emit(main_label, opened_event,
                nlohmann::json { { "path", path ? nlohmann::json(*path) : nlohmann::json(nullptr) } });
    });
}

std::optional<std::string> Notifications::take_opened()
{
    // Reading and clearing happen under one lock, so two callers cannot take the same path. A lock
    // failure reads as nothing opened.
    auto taken = m_opened.with_lock(opened_lock, [](auto& opened) { return std::exchange(opened, std::nullopt); });
    return taken.is_error() ? std::nullopt : taken.release_value();
}

std::vector<Delivered> Notifications::delivered() const
{
    std::vector<Delivered> out;
    (void)m_delivered.with_lock(registry_lock, [&](auto& delivered) {
        for (const auto& [identifier, entry] : delivered)
            out.push_back(entry);
    });
    return out;
}

void Notifications::clicked(const std::string& identifier)
{
    // The path is copied out so that opened() runs without the registry lock. An unknown
    // identifier still brings the window forward, with a null path. The entry itself stays until
    // gone() or a withdrawal.
    std::optional<std::string> path;
    (void)m_delivered.with_lock(registry_lock, [&](auto& delivered) {
        if (auto it = delivered.find(identifier); it != delivered.end())
            path = it->second.path;
    });
    opened(std::move(path));
}

void Notifications::gone(const std::string& identifier)
{
    (void)m_delivered.with_lock(registry_lock, [&](auto& delivered) { delivered.erase(identifier); });
}

void install_notification_commands(CommandBodies& bodies, Notifications& notifications)
{
    // The command bodies keep this plain pointer, so `notifications` must outlive them.
    Notifications* n = &notifications;
    bodies.show_desktop_notification = [n](Text title, OptText subtitle, Text body, OptText group, OptText id,
                                           OptText path, OptText surface, CommandContext& context) -> CommandReply {
        Banner banner { std::move(title), std::move(body), std::move(subtitle), std::move(group), std::move(id),
            std::move(path), std::move(surface) };
        App* app = context.app();
        // Without an app there is no main loop to post to, so the banner is shown on the calling
        // thread and the result returned directly.
        if (!app)
            return n->show(banner);
        // The notification service and the registry belong to the main loop.
        ReplyHandle reply = context.defer();
        // The task owns the banner because this body returns before it runs; the reply is settled
        // there, with the full error chain on failure.
        app->post_main([n, reply, banner = std::move(banner)] {
            auto shown = n->show(banner);
            if (shown.is_error())
                reply.reject(shown.error().chain());
            else
                reply.resolve(nullptr);
        });
        return Deferred {};
    };
    bodies.withdraw_desktop_notifications = [n](Text group, CommandContext&) -> CommandReply {
        n->withdraw_group(group);
        return nullptr;
    };
    bodies.withdraw_desktop_notifications_about
        = [n](Text surface, bool nested, OptF64 before, CommandContext&) -> CommandReply {
        n->withdraw_about(surface, nested, before);
        return nullptr;
    };
    bodies.take_opened_desktop_notification = [n](CommandContext&) -> CommandReply {
        // Asking consumes the path: a second call returns null until another banner with a path is
        // opened.
        auto taken = n->take_opened();
        return taken ? nlohmann::json(*taken) : nlohmann::json(nullptr);
    };
}

} // namespace orr::notifications
