/*
 * Keeps a private D-Bus connection to the accessibility bus and makes blocking calls over it,
 * turning failures into empty results. The public calls go through connect(), which replaces a
 * closed connection and restores the signal subscriptions and event registrations the old one had.
 * Incoming signals land in a static callback that first updates the remembered focus, then passes
 * the event to the subscriber's handler. Handler, registrations, focus and pid cache share one
 * State without a lock, so they belong to a single thread. The accessibility switch at the end
 * uses the session bus instead and touches none of that state.
 */
#include "platform/linux/atspi_bus.h"

#include "core/log.h"

#include <gio/gio.h>

#include <cstdlib>

namespace orr::platform::linux_backend {

namespace {

constexpr const char* registry_name = "org.a11y.atspi.Registry";
constexpr const char* registry_root = "/org/a11y/atspi/accessible/root";
constexpr const char* registry_path = "/org/a11y/atspi/registry";
constexpr const char* event_interfaces[] = { "org.a11y.atspi.Event.Object", "org.a11y.atspi.Event.Window" };
// Remembered pids are dropped past this many names, so a long session cannot grow the map unbounded.
constexpr std::size_t pid_cache_limit = 4096;

// The caller owns the returned reference and must unref it; null means the session bus could not
// be reached.
GDBusConnection* session_bus()
{
    GError* error = nullptr;
    GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
    if (error)
        g_error_free(error);
    return bus;
}

// The environment variable wins over the bus launcher: when it is set and not empty, the session
// bus is not contacted.
std::optional<std::string> bus_address()
{
    if (const char* address = std::getenv("AT_SPI_BUS_ADDRESS"); address && *address)
        return std::string(address);
    GDBusConnection* session = session_bus();
    if (!session)
        return std::nullopt;
    GError* error = nullptr;
    // The bus launcher may be started by this very call: allow it more than a read's time-out.
    GVariant* reply = g_dbus_connection_call_sync(session, "org.a11y.Bus", "/org/a11y/bus", "org.a11y.Bus",
        "GetAddress", nullptr, G_VARIANT_TYPE("(s)"), G_DBUS_CALL_FLAGS_NONE, 2000, nullptr, &error);
    g_object_unref(session);
    if (!reply) {
        g_error_free(error);
        return std::nullopt;
    }
    const char* address = nullptr;
    // The "&s" format lends a pointer into the reply, so the text is copied into out before the
    // reply is released.
    g_variant_get(reply, "(&s)", &address);
    std::optional<std::string> out;
    if (address && *address)
        out = std::string(address);
    g_variant_unref(reply);
    return out;
}

// Takes a floating or owned reference and drops it (parameters of a call that never happens).
void drop(GVariant* parameters)
{
    // g_variant_new returns a floating reference that the D-Bus call would have consumed. Sinking
    // and then dropping it frees the parameters when no call is made.
    if (parameters)
        g_variant_unref(g_variant_ref_sink(parameters));
}

} // namespace

void VariantDeleter::operator()(GVariant* value) const
{
    g_variant_unref(value);
}

struct AtspiBus::State {
    GDBusConnection* connection = nullptr;
    // Monotonic time in microseconds at which the last failed connection attempt began; 0 means
    // there is no failure to wait out.
    gint64 last_failure = 0;
    std::map<std::string, int> pids;
    std::function<void(const AtspiSignal&)> handler;
    std::vector<guint> subscriptions;
    // Event types the registry has answered for. They outlive a closed connection, so connect()
    // can send them again on the next one.
    std::set<std::string> registered;
    bool tracking_focus = false;
    std::optional<AccessibleRef> focused;

    ~State() { close(); }

    // Drops what belongs to the connection, including the pids, whose bus names mean nothing on
    // another connection's bus. The handler, the registered types and the remembered focus stay.
    // Subscriptions go first, because unsubscribing needs the connection pointer.
    void close()
    {
        drop_subscriptions();
        if (connection)
            g_object_unref(connection);
        connection = nullptr;
        pids.clear();
    }

    void drop_subscriptions()
    {
        for (guint id : subscriptions)
            g_dbus_connection_signal_unsubscribe(connection, id);
        subscriptions.clear();
    }

    void add_subscriptions()
    {
        // Each subscription carries this State as a raw pointer, so the State must outlive them;
        // its destructor ends them through close().
        for (const char* interface : event_interfaces) {
            subscriptions.push_back(g_dbus_connection_signal_subscribe(connection, nullptr, interface, nullptr, nullptr,
                nullptr, G_DBUS_SIGNAL_FLAGS_NONE, &State::on_signal, this, nullptr));
        }
    }

    static void on_signal(GDBusConnection*, const gchar* sender, const gchar* path, const gchar* interface,
        const gchar* member, GVariant* parameters, gpointer data)
    {
        auto* state = static_cast<State*>(data);
        // Subscriber and focus tracking draw on the same signals, so one with a sender is dropped
        // here only when neither wants it.
        if (!sender || (!state->handler && !state->tracking_focus))
            return;
        AtspiSignal signal;
        signal.sender = sender;
        signal.interface = interface;
        signal.member = member;
        // An AT-SPI event body starts with a string and an integer. A body of another shape leaves
        // the defaults in signal, and the event is still delivered.
        if (g_variant_is_of_type(parameters, G_VARIANT_TYPE_TUPLE) && g_variant_n_children(parameters) >= 2) {
            GVariant* detail = g_variant_get_child_value(parameters, 0);
            GVariant* detail1 = g_variant_get_child_value(parameters, 1);
            if (g_variant_is_of_type(detail, G_VARIANT_TYPE_STRING))
                signal.detail = g_variant_get_string(detail, nullptr);
            if (g_variant_is_of_type(detail1, G_VARIANT_TYPE_INT32))
                signal.detail1 = g_variant_get_int32(detail1);
            g_variant_unref(detail);
            g_variant_unref(detail1);
        }
        // Done before the handler runs, so a handler that asks last_focused() already sees the
        // effect of this event.
        if (state->tracking_focus && path)
            state->note_focus(signal, path);
        if (!state->handler)
            return;
        // GLib's C code calls this function, and a C++ exception must not unwind through C frames,
        // so a standard one ends here as a log line.
        try {
            state->handler(signal);
        } catch (const std::exception& e) {
            log_line("[Agent] ", std::string("accessibility event handler failed: ") + e.what());
        }
    }

    // Does not reconnect, unlike call(), so connect() can reach it through send_registrations()
    // without recursing. The parameters are consumed either way: by GDBus when the call is made,
    // by drop() when there is no connection.
    Variant raw_call(const char* destination, const char* path, const char* interface, const char* method,
        GVariant* parameters, const char* reply_type, int timeout_ms)
    {
        if (!connection) {
            drop(parameters);
            return nullptr;
        }
        GError* error = nullptr;
        GVariant* reply = g_dbus_connection_call_sync(connection, destination, path, interface, method, parameters,
            reply_type ? G_VARIANT_TYPE(reply_type) : nullptr, G_DBUS_CALL_FLAGS_NO_AUTO_START, timeout_ms, nullptr,
            &error);
        if (error) {
            // A time-out or an error reply keeps the connection. Only a closed one is let go,
            // after which further raw calls stop at the null check above until connect() succeeds.
            if (g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CLOSED) || g_dbus_connection_is_closed(connection))
                close();
            g_error_free(error);
        }
        return Variant(reply);
    }

    void note_focus(const AtspiSignal& signal, const char* path)
    {
        if (signal.member != "StateChanged" || signal.interface != "org.a11y.atspi.Event.Object")
            return;
        if (signal.detail != focus_event_detail)
            return;
        AccessibleRef object { signal.sender, path };
        // A nonzero detail1 is a gain and 0 is a loss. A loss clears only its own object: if the
        // gain of B arrives before the loss of A, B stays remembered.
        if (signal.detail1)
            focused = std::move(object);
        else if (focused == object)
            focused.reset();
    }

    void send_registrations(const std::set<std::string>& types)
    {
        for (const std::string& type : types) {
            Variant reply = raw_call(registry_name, registry_path, "org.a11y.atspi.Registry", "RegisterEvent",
                g_variant_new("(s@ass)", type.c_str(), g_variant_new_strv(nullptr, 0), ""), nullptr,
                static_cast<int>(atspi_call_timeout.count()));
            // A type without a reply is not recorded, so the next register_events() that names it
            // sends it again.
            if (reply)
                registered.insert(type);
        }
    }
};

AtspiBus::AtspiBus()
    : m_state(std::make_unique<State>())
{
}

AtspiBus::~AtspiBus() = default;

bool AtspiBus::connect()
{
    if (m_state->connection && !g_dbus_connection_is_closed(m_state->connection))
        return true;
    m_state->close();
    gint64 now = g_get_monotonic_time();
    // The second runs from the start of the failed attempt: one begun at 5.0 s blocks new attempts
    // until 6.0 s, and calls in between return false without looking up the address.
    if (m_state->last_failure && now - m_state->last_failure < G_USEC_PER_SEC)
        return false;

    std::optional<std::string> address = bus_address();
    GError* error = nullptr;
    GDBusConnection* connection = address ? g_dbus_connection_new_for_address_sync(address->c_str(),
                                      static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT
                                          | G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
                                      nullptr, nullptr, &error)
                                          : nullptr;
    if (error)
        g_error_free(error);
    if (!connection) {
        m_state->last_failure = now;
        return false;
    }
    // Losing this bus must not end the process; the next connect() opens a new connection instead.
    g_dbus_connection_set_exit_on_close(connection, FALSE);
    m_state->connection = connection;
    m_state->last_failure = 0;
    // A new connection is a new listener: restore what the old one had.
    if (m_state->handler || m_state->tracking_focus)
        m_state->add_subscriptions();
    std::set<std::string> types;
    // Emptied first, because send_registrations() puts back only the types answered for over the
    // new connection. The others then count as missing and can be registered again.
    types.swap(m_state->registered);
    m_state->send_registrations(types);
    return true;
}

bool AtspiBus::is_connected() const
{
    return m_state->connection && !g_dbus_connection_is_closed(m_state->connection);
}

Variant AtspiBus::call(const AccessibleRef& object, const char* interface, const char* method, GVariant* parameters,
    const char* reply_type, std::chrono::milliseconds timeout)
{
    if (!connect()) {
        drop(parameters);
        return nullptr;
    }
    return m_state->raw_call(object.bus_name.c_str(), object.path.c_str(), interface, method, parameters, reply_type,
        static_cast<int>(timeout.count()));
}

Variant AtspiBus::property(const AccessibleRef& object, const char* interface, const char* name, const char* type)
{
    Variant reply
        = call(object, "org.freedesktop.DBus.Properties", "Get", g_variant_new("(ss)", interface, name), "(v)");
    if (!reply)
        return nullptr;
    GVariant* boxed = nullptr;
    g_variant_get(reply.get(), "(v)", &boxed);
    Variant value(boxed);
    // A property can hold a value of another type than the one asked for. Checking here lets
    // callers unpack the result with the matching format without a check of their own.
    if (!value || !g_variant_is_of_type(value.get(), G_VARIANT_TYPE(type)))
        return nullptr;
    return value;
}

std::vector<AccessibleRef> AtspiBus::applications()
{
    std::vector<AccessibleRef> out;
    Variant reply = call(
        AccessibleRef { registry_name, registry_root }, "org.a11y.atspi.Accessible", "GetChildren", nullptr, "(a(so))");
    if (!reply)
        return out;
    GVariantIter* children = nullptr;
    g_variant_get(reply.get(), "(a(so))", &children);
    const char* name = nullptr;
    const char* path = nullptr;
    // The name and path are lent from the reply, which outlives the loop; each AccessibleRef takes
    // its own copies.
    while (g_variant_iter_next(children, "(&s&o)", &name, &path))
        out.push_back(AccessibleRef { name, path });
    g_variant_iter_free(children);
    return out;
}

std::optional<int> AtspiBus::pid_of(const std::string& bus_name)
{
    if (auto known = m_state->pids.find(bus_name); known != m_state->pids.end())
        return known->second;
    if (!connect())
        return std::nullopt;
    Variant reply = m_state->raw_call("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
        "GetConnectionUnixProcessID", g_variant_new("(s)", bus_name.c_str()), "(u)",
        static_cast<int>(atspi_call_timeout.count()));
    if (!reply)
        return std::nullopt;
    guint32 pid = 0;
    g_variant_get(reply.get(), "(u)", &pid);
    if (m_state->pids.size() >= pid_cache_limit)
        m_state->pids.clear();
    // Only answered lookups are remembered, so a name whose lookup failed is asked about again
    // next time.
    m_state->pids[bus_name] = static_cast<int>(pid);
    return static_cast<int>(pid);
}

std::optional<AccessibleRef> AtspiBus::application_of(int pid)
{
    for (const AccessibleRef& application : applications()) {
        // Costs up to one bus call per application not yet in the pid cache. A failed lookup gives
        // an empty optional, which equals no pid, so that application is passed over.
        if (pid_of(application.bus_name) == pid)
            return application;
    }
    return std::nullopt;
}

void AtspiBus::subscribe(std::function<void(const AtspiSignal&)> handler)
{
    m_state->handler = std::move(handler);
    if (m_state->subscriptions.empty() && connect())
        m_state->add_subscriptions();
}

void AtspiBus::unsubscribe()
{
    // Focus tracking still needs the signals, so in that case only the handler goes and
    // on_signal() stops after noting the focus.
    if (!m_state->tracking_focus)
        m_state->drop_subscriptions();
    m_state->handler = nullptr;
}

void AtspiBus::track_focus()
{
    m_state->tracking_focus = true;
    if (m_state->subscriptions.empty() && connect())
        m_state->add_subscriptions();
    // Again on a later call when the registry did not answer in time (it may be starting).
    register_events({ std::string(focus_event_type) });
}

std::optional<AccessibleRef> AtspiBus::last_focused() const
{
    return m_state->focused;
}

void AtspiBus::register_events(const std::set<std::string>& types)
{
    if (!connect())
        return;
    // Types already answered for are left out, which makes repeated calls cheap and lets
    // track_focus() call this each time.
    std::set<std::string> missing;
    for (const std::string& type : types) {
        if (!m_state->registered.contains(type))
            missing.insert(type);
    }
    m_state->send_registrations(missing);
}

void AtspiBus::deregister_all_events()
{
    if (is_connected()) {
        // The set can be walked while raw_call() may close the connection, because close() leaves
        // it alone. Replies are ignored, since the set is cleared below whatever the registry
        // says.
        for (const std::string& type : m_state->registered) {
            if (m_state->tracking_focus && type == focus_event_type)
                continue;
            (void)m_state->raw_call(registry_name, registry_path, "org.a11y.atspi.Registry", "DeregisterEvent",
                g_variant_new("(s)", type.c_str()), nullptr, static_cast<int>(atspi_call_timeout.count()));
        }
    }
    // The focus type is put back only if it had been registered. Adding it regardless would make a
    // later track_focus() take it for done and never send it.
    bool kept = m_state->tracking_focus && m_state->registered.contains(std::string(focus_event_type));
    m_state->registered.clear();
    if (kept)
        m_state->registered.insert(std::string(focus_event_type));
}

AtspiBus& thread_bus()
{
    // Created on first use and never deleted, so no destructor runs against the connection at
    // process exit.
    static AtspiBus* bus = new AtspiBus();
    return *bus;
}

namespace {

// Leaves D-Bus auto-start on, unlike raw_call(), so the call may have to wait for the service to
// start; hence the longer limit of 2000 ms.
Variant status_call(GDBusConnection* session, const char* method, GVariant* parameters, const char* reply_type)
{
    GError* error = nullptr;
    GVariant* reply = g_dbus_connection_call_sync(session, "org.a11y.Bus", "/org/a11y/bus",
        "org.freedesktop.DBus.Properties", method, parameters, reply_type ? G_VARIANT_TYPE(reply_type) : nullptr,
        G_DBUS_CALL_FLAGS_NONE, 2000, nullptr, &error);
    if (error)
        g_error_free(error);
    return Variant(reply);
}

} // namespace

std::optional<bool> accessibility_enabled()
{
    GDBusConnection* session = session_bus();
    if (!session)
        return std::nullopt;
    Variant reply = status_call(session, "Get", g_variant_new("(ss)", "org.a11y.Status", "IsEnabled"), "(v)");
    g_object_unref(session);
    if (!reply)
        return std::nullopt;
    GVariant* boxed = nullptr;
    g_variant_get(reply.get(), "(v)", &boxed);
    Variant value(boxed);
    if (!g_variant_is_of_type(value.get(), G_VARIANT_TYPE_BOOLEAN))
        return std::nullopt;
    return g_variant_get_boolean(value.get()) != FALSE;
}

bool enable_accessibility()
{
    GDBusConnection* session = session_bus();
    if (!session)
        return false;
    Variant reply = status_call(
        session, "Set", g_variant_new("(ssv)", "org.a11y.Status", "IsEnabled", g_variant_new_boolean(TRUE)), nullptr);
    g_object_unref(session);
    // Setting a property returns no value, so the presence of a reply is the whole sign of
    // success.
    return reply != nullptr;
}

} // namespace orr::platform::linux_backend
