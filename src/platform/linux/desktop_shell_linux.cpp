#include "platform/linux/desktop_shell_linux.h"

#include "platform/linux/capture_files_posix.h"

#include <gtk/gtk.h>
#include <libayatana-appindicator/app-indicator.h>

#include <unistd.h>

#include <cerrno>
#include <map>

namespace orr::platform::linux_backend {

namespace {

// ---- tray ----

struct TrayHandlers {
    std::function<void(std::string_view)> on_menu;
    std::function<void(const TrayEvent&)> on_event;
};

Result<std::string> icon_png(const std::vector<std::uint8_t>& rgba)
{
    constexpr int side = 32;
    if (rgba.size() != size_t(side) * side * 4)
        return Error("the tray icon must be 32 x 32 RGBA pixels");
    GdkPixbuf* pixbuf
        = gdk_pixbuf_new_from_data(rgba.data(), GDK_COLORSPACE_RGB, TRUE, 8, side, side, side * 4, nullptr, nullptr);
    gchar* buffer = nullptr;
    gsize size = 0;
    GError* error = nullptr;
    gboolean saved = gdk_pixbuf_save_to_buffer(pixbuf, &buffer, &size, "png", &error, nullptr);
    g_object_unref(pixbuf);
    if (!saved) {
        std::string message = error ? error->message : "unknown error";
        g_clear_error(&error);
        return Error("the tray icon cannot be encoded: " + message);
    }
    std::string bytes(buffer, size);
    g_free(buffer);
    return bytes;
}

class AppIndicatorTray final : public TrayService {
public:
    ~AppIndicatorTray() override
    {
        if (m_indicator)
            g_object_unref(m_indicator);
        if (!m_icon_path.empty())
            ::unlink(m_icon_path.c_str());
    }

    Result<void> create(const TraySpec& spec, std::function<void(std::string_view)> on_menu,
        std::function<void(const TrayEvent&)> on_event) override
    {
        if (m_indicator)
            return Error("the tray icon exists already");
        std::string png = TRY(icon_png(spec.icon_rgba));
        std::string directory = private_capture_directory();
        TRY(ensure_private_directory(directory).context("tray icon folder"));
        // A fresh name each time: the file is created exclusively, and a panel caches icons by name.
        std::string name;
        for (int attempt = 0;; ++attempt) {
            name = "orrivale-tray-" + std::to_string(::getpid()) + "-" + std::to_string(attempt);
            auto written = write_new_file(directory + "/" + name + ".png", png);
            if (written.is_ok())
                break;
            if (attempt >= 16)
                return written.release_error().with_context("tray icon");
        }
        m_icon_path = directory + "/" + name + ".png";

        m_handlers = std::make_unique<TrayHandlers>(TrayHandlers { std::move(on_menu), std::move(on_event) });
        GtkWidget* menu = gtk_menu_new();
        for (const auto& entry : spec.menu) {
            GtkWidget* item = gtk_menu_item_new_with_label(entry.label.c_str());
            g_object_set_data_full(G_OBJECT(item), "orr-tray-id", g_strdup(entry.id.c_str()), g_free);
            g_signal_connect(item, "activate", G_CALLBACK(+[](GtkMenuItem* self, gpointer data) {
                auto* handlers = static_cast<TrayHandlers*>(data);
                const char* id = static_cast<const char*>(g_object_get_data(G_OBJECT(self), "orr-tray-id"));
                if (handlers->on_menu && id)
                    handlers->on_menu(id);
            }),
                m_handlers.get());
            gtk_menu_shell_append(GTK_MENU_SHELL(menu), item);
        }
        gtk_widget_show_all(menu);

        m_indicator = app_indicator_new_with_path(
            spec.id.c_str(), name.c_str(), APP_INDICATOR_CATEGORY_APPLICATION_STATUS, directory.c_str());
        if (!m_indicator)
            return Error("the tray icon cannot be created");
        app_indicator_set_title(m_indicator, spec.tooltip.c_str());
        app_indicator_set_menu(m_indicator, GTK_MENU(menu));

        // The indicator hands its secondary activation to an item of its menu, as a mnemonic
        // activation (a choice from the menu is a plain activation): the first item takes it and
        // reports it as a click instead of acting as its menu entry.
        GList* items = gtk_container_get_children(GTK_CONTAINER(menu));
        if (items) {
            g_signal_connect(items->data, "mnemonic-activate",
                G_CALLBACK(+[](GtkWidget*, gboolean, gpointer data) -> gboolean {
                    auto* handlers = static_cast<TrayHandlers*>(data);
                    if (handlers->on_event)
                        handlers->on_event(TrayEvent { TrayEvent::Kind::Click, TrayButton::Left, TrayButtonState::Up });
                    return TRUE;
                }),
                m_handlers.get());
            app_indicator_set_secondary_activate_target(m_indicator, GTK_WIDGET(items->data));
        }
        g_list_free(items);
        app_indicator_set_status(m_indicator, APP_INDICATOR_STATUS_ACTIVE);
        return {};
    }

private:
    AppIndicator* m_indicator = nullptr;
    std::unique_ptr<TrayHandlers> m_handlers;
    std::string m_icon_path;
};

// ---- notifications ----

constexpr const char* service_name = "org.freedesktop.Notifications";
constexpr const char* service_path = "/org/freedesktop/Notifications";
constexpr const char* service_interface = "org.freedesktop.Notifications";
constexpr guint32 closed_dismissed = 2;
constexpr guint32 closed_by_call = 3;

class DbusNotificationCenter final : public NotificationCenter {
public:
    DbusNotificationCenter(std::string application_name, std::string desktop_entry)
        : m_application_name(std::move(application_name))
        , m_desktop_entry(std::move(desktop_entry))
        , m_alive(std::make_shared<DbusNotificationCenter*>(this))
    {
    }

    ~DbusNotificationCenter() override
    {
        *m_alive = nullptr;
        if (m_connection) {
            for (guint id : m_subscriptions)
                g_dbus_connection_signal_unsubscribe(m_connection, id);
            g_object_unref(m_connection);
        }
    }

    bool available() override
    {
        if (m_connection && !g_dbus_connection_is_closed(m_connection))
            return true;
        if (m_connection) {
            g_object_unref(m_connection);
            m_connection = nullptr;
            m_subscriptions.clear();
        }
        GError* error = nullptr;
        m_connection = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
        g_clear_error(&error);
        if (!m_connection)
            return false;
        subscribe("ActionInvoked", on_action);
        subscribe("NotificationClosed", on_closed);
        return true;
    }

    void deliver(const DesktopNotification& notification) override
    {
        if (!available())
            return;
        auto [it, added] = m_entries.try_emplace(notification.identifier);
        Entry& entry = it->second;
        if (added) {
            entry.sequence = ++m_sequence;
            drop_oldest_beyond_limit();
        }
        entry.content = notification;
        if (entry.in_flight) {
            // Sent once the service has answered, so it replaces the right one.
            entry.resend = true;
            return;
        }
        send(notification.identifier, entry);
    }

    void remove(const std::vector<std::string>& identifiers) override
    {
        for (const auto& identifier : identifiers) {
            auto it = m_entries.find(identifier);
            if (it == m_entries.end())
                continue;
            if (it->second.server_id != 0 && m_connection)
                g_dbus_connection_call(m_connection, service_name, service_path, service_interface, "CloseNotification",
                    g_variant_new("(u)", it->second.server_id), nullptr, G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr,
                    nullptr);
            if (it->second.in_flight)
                it->second.close_on_answer = true;
            else
                forget(it);
        }
    }

    void set_listeners(
        std::function<void(const std::string&)> clicked, std::function<void(const std::string&)> gone) override
    {
        m_clicked = std::move(clicked);
        m_gone = std::move(gone);
    }

private:
    struct Entry {
        DesktopNotification content;
        guint32 server_id = 0;
        bool in_flight = false;
        bool resend = false;
        bool close_on_answer = false;
        std::uint64_t sequence = 0;
    };

    // Notifications that the service keeps (expired banners) are never reported gone; the map
    // forgets the oldest settled one beyond this many.
    static constexpr size_t entry_limit = 1024;

    void drop_oldest_beyond_limit()
    {
        while (m_entries.size() > entry_limit) {
            auto oldest = m_entries.end();
            for (auto it = m_entries.begin(); it != m_entries.end(); ++it)
                if (!it->second.in_flight
                    && (oldest == m_entries.end() || it->second.sequence < oldest->second.sequence))
                    oldest = it;
            if (oldest == m_entries.end())
                return;
            m_entries.erase(oldest);
        }
    }

    void subscribe(const char* member, GDBusSignalCallback callback)
    {
        m_subscriptions.push_back(g_dbus_connection_signal_subscribe(
            m_connection, service_name, service_interface, member, service_path, nullptr, G_DBUS_SIGNAL_FLAGS_NONE,
            callback, new std::shared_ptr<DbusNotificationCenter*>(m_alive),
            +[](gpointer data) { delete static_cast<std::shared_ptr<DbusNotificationCenter*>*>(data); }));
    }

    static DbusNotificationCenter* self_of(gpointer data)
    {
        return **static_cast<std::shared_ptr<DbusNotificationCenter*>*>(data);
    }

    std::map<std::string, Entry>::iterator by_server_id(guint32 server_id)
    {
        for (auto it = m_entries.begin(); it != m_entries.end(); ++it)
            if (it->second.server_id == server_id)
                return it;
        return m_entries.end();
    }

    void forget(std::map<std::string, Entry>::iterator it) { m_entries.erase(it); }

    static void on_action(
        GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*, GVariant* parameters, gpointer data)
    {
        auto* self = self_of(data);
        if (!self || !g_variant_is_of_type(parameters, G_VARIANT_TYPE("(us)")))
            return;
        guint32 id = 0;
        const gchar* action = nullptr;
        g_variant_get(parameters, "(u&s)", &id, &action);
        auto it = self->by_server_id(id);
        if (it == self->m_entries.end() || g_strcmp0(action, "default") != 0)
            return;
        std::string identifier = it->first;
        if (self->m_clicked)
            self->m_clicked(identifier);
    }

    static void on_closed(
        GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*, GVariant* parameters, gpointer data)
    {
        auto* self = self_of(data);
        if (!self || !g_variant_is_of_type(parameters, G_VARIANT_TYPE("(uu)")))
            return;
        guint32 id = 0;
        guint32 reason = 0;
        g_variant_get(parameters, "(uu)", &id, &reason);
        // An expired banner stays in the service's history and can still be withdrawn.
        if (reason != closed_dismissed && reason != closed_by_call)
            return;
        auto it = self->by_server_id(id);
        if (it == self->m_entries.end() || it->second.in_flight)
            return;
        std::string identifier = it->first;
        self->forget(it);
        if (self->m_gone)
            self->m_gone(identifier);
    }

    void send(const std::string& identifier, Entry& entry)
    {
        const DesktopNotification& n = entry.content;
        std::string body = n.subtitle ? *n.subtitle + "\n" + n.body : n.body;
        GVariantBuilder actions;
        g_variant_builder_init(&actions, G_VARIANT_TYPE("as"));
        g_variant_builder_add(&actions, "s", "default");
        g_variant_builder_add(&actions, "s", "Open");
        GVariantBuilder hints;
        g_variant_builder_init(&hints, G_VARIANT_TYPE("a{sv}"));
        g_variant_builder_add(&hints, "{sv}", "sound-name", g_variant_new_string("message-new-instant"));
        if (!m_desktop_entry.empty())
            g_variant_builder_add(&hints, "{sv}", "desktop-entry", g_variant_new_string(m_desktop_entry.c_str()));
        GVariant* parameters = g_variant_new("(susssasa{sv}i)", m_application_name.c_str(), entry.server_id, "",
            n.title.c_str(), body.c_str(), &actions, &hints, -1);
        entry.in_flight = true;
        entry.resend = false;
        auto* request = new std::pair<std::shared_ptr<DbusNotificationCenter*>, std::string>(m_alive, identifier);
        g_dbus_connection_call(
            m_connection, service_name, service_path, service_interface, "Notify", parameters, G_VARIANT_TYPE("(u)"),
            G_DBUS_CALL_FLAGS_NONE, -1, nullptr,
            +[](GObject* source, GAsyncResult* result, gpointer data) {
                std::unique_ptr<std::pair<std::shared_ptr<DbusNotificationCenter*>, std::string>> request(
                    static_cast<std::pair<std::shared_ptr<DbusNotificationCenter*>, std::string>*>(data));
                GError* error = nullptr;
                GVariant* answer = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &error);
                guint32 server_id = 0;
                if (answer) {
                    g_variant_get(answer, "(u)", &server_id);
                    g_variant_unref(answer);
                }
                g_clear_error(&error); // a missing service is not observed
                if (auto* self = *request->first)
                    self->answered(request->second, server_id);
            },
            request);
    }

    void answered(const std::string& identifier, guint32 server_id)
    {
        auto it = m_entries.find(identifier);
        if (it == m_entries.end())
            return;
        Entry& entry = it->second;
        entry.in_flight = false;
        if (server_id != 0)
            entry.server_id = server_id;
        if (entry.close_on_answer) {
            if (entry.server_id != 0 && m_connection)
                g_dbus_connection_call(m_connection, service_name, service_path, service_interface, "CloseNotification",
                    g_variant_new("(u)", entry.server_id), nullptr, G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr,
                    nullptr);
            forget(it);
            return;
        }
        if (entry.resend)
            send(identifier, entry);
    }

    std::string m_application_name;
    std::string m_desktop_entry;
    GDBusConnection* m_connection = nullptr;
    std::vector<guint> m_subscriptions;
    std::map<std::string, Entry> m_entries;
    std::uint64_t m_sequence = 0;
    std::function<void(const std::string&)> m_clicked;
    std::function<void(const std::string&)> m_gone;
    // Cleared when the center goes, so late answers and signals find nothing.
    std::shared_ptr<DbusNotificationCenter*> m_alive;
};

} // namespace

std::unique_ptr<TrayService> make_appindicator_tray()
{
    return std::make_unique<AppIndicatorTray>();
}

std::unique_ptr<NotificationCenter> make_dbus_notification_center(
    std::string application_name, std::string desktop_entry)
{
    return std::make_unique<DbusNotificationCenter>(std::move(application_name), std::move(desktop_entry));
}

} // namespace orr::platform::linux_backend
