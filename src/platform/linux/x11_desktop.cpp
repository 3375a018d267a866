/*
 * Answers questions about the desktop with blocking XCB request and reply pairs over one lazily
 * opened connection held in State. The public queries start with ensure(), which connects or
 * reconnects and caches the root window and the atoms, then send their requests and free the
 * replies. Once connected they finish with schedule_drain(), because waiting for a reply may have
 * pulled activation events into XCB's queue. While a watch is installed, a GLib source on the
 * connection's descriptor and those posted drains both end in drain_events(), which compares the
 * active pid with last_pid before calling back.
 */
#include "platform/linux/x11_desktop.h"

#include "platform/linux/atspi_thread.h"

#include "core/ascii.h"
#include "core/unicode.h"

#include <glib-unix.h>
#include <glib.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <tuple>

namespace orr::platform::linux_backend {

// The root and the atoms belong to the connection that ensure() opened last, so the helpers that
// send requests may run only after ensure() has returned true.
struct X11Desktop::State {
    xcb_connection_t* connection = nullptr;
    xcb_window_t root = 0;
    xcb_atom_t active_window = 0;
    xcb_atom_t wm_pid = 0;
    xcb_atom_t client_list = 0;
    xcb_atom_t wm_name = 0;
    xcb_atom_t utf8_string = 0;
    GSource* watch = nullptr;
    std::function<void(int)> changed;
    // Pid 0 stands for no active process, so the initial -1 equals no pid that can be reported.
    int last_pid = -1;
    bool drain_scheduled = false;

    ~State() { disconnect(); }

    void disconnect()
    {
        // The source polls the connection's descriptor, so it has to go before xcb_disconnect
        // closes that descriptor; otherwise the main context would poll a closed or reused number.
        remove_watch();
        if (connection)
            xcb_disconnect(connection);
        connection = nullptr;
    }

    void remove_watch()
    {
        if (watch) {
            g_source_destroy(watch);
            g_source_unref(watch);
            watch = nullptr;
        }
    }

    xcb_atom_t atom(const char* name)
    {
        // The 0 asks the server to create a missing atom, so XCB_ATOM_NONE comes from a failed
        // request and not from an unknown name.
        xcb_intern_atom_cookie_t cookie
            = xcb_intern_atom(connection, 0, static_cast<uint16_t>(std::char_traits<char>::length(name)), name);
        xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(connection, cookie, nullptr);
        xcb_atom_t value = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
        std::free(reply);
        return value;
    }

    // Connects when there is no usable connection; false while the display cannot be reached.
    bool ensure()
    {
        if (connection && !xcb_connection_has_error(connection))
            return true;
        // An XCB connection in error never recovers, so it is replaced. The old watch goes with
        // it, and the new connection reports no activations until watch_activations() runs again.
        disconnect();
        int screen_number = 0;
        connection = xcb_connect(nullptr, &screen_number);
        // xcb_connect returns an object even on failure, and that object has to be released with
        // xcb_disconnect too.
        if (xcb_connection_has_error(connection)) {
            xcb_disconnect(connection);
            connection = nullptr;
            return false;
        }
        xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(connection));
        // The number comes from the display name: with ":0.1" the loop advances once and root is
        // that of the second screen.
        for (int i = 0; i < screen_number && screens.rem; ++i)
            xcb_screen_next(&screens);
        root = screens.data->root;
        active_window = atom("_NET_ACTIVE_WINDOW");
        wm_pid = atom("_NET_WM_PID");
        client_list = atom("_NET_CLIENT_LIST");
        wm_name = atom("_NET_WM_NAME");
        utf8_string = atom("UTF8_STRING");
        return true;
    }

    // The first 32-bit value of a window property, none on any error.
    std::optional<uint32_t> cardinal(xcb_window_t window, xcb_atom_t property, xcb_atom_t type)
    {
        // Offset and length count 32-bit units, so 0 and 1 ask for the first four bytes. A missing
        // property answers with format 0 and one of another type without value bytes; the test
        // below turns both into none.
        xcb_get_property_cookie_t cookie = xcb_get_property(connection, 0, window, property, type, 0, 1);
        xcb_get_property_reply_t* reply = xcb_get_property_reply(connection, cookie, nullptr);
        std::optional<uint32_t> value;
        if (reply && reply->format == 32 && xcb_get_property_value_length(reply) >= 4)
            value = *static_cast<uint32_t*>(xcb_get_property_value(reply));
        std::free(reply);
        return value;
    }

    // WM_CLASS as (instance, class); empty parts when missing.
    std::pair<std::string, std::string> class_hint(xcb_window_t window)
    {
        xcb_get_property_cookie_t cookie
            = xcb_get_property(connection, 0, window, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 0, 256);
        xcb_get_property_reply_t* reply = xcb_get_property_reply(connection, cookie, nullptr);
        std::pair<std::string, std::string> hint;
        // In "Navigator\0firefox-esr\0" the first NUL is at 9, so the instance is "Navigator", and
        // the text from 10 up to the next NUL gives "firefox-esr". Without a NUL the whole text is
        // the instance and the class stays empty.
        if (reply && reply->format == 8) {
            // "instance\0class\0"
            std::string both(static_cast<const char*>(xcb_get_property_value(reply)),
                static_cast<std::size_t>(xcb_get_property_value_length(reply)));
            std::size_t end_of_instance = both.find('\0');
            hint.first = both.substr(0, end_of_instance);
            if (end_of_instance != std::string::npos) {
                std::string klass = both.substr(end_of_instance + 1);
                hint.second = klass.substr(0, klass.find('\0'));
            }
        }
        std::free(reply);
        return hint;
    }

    std::optional<std::string> window_class(xcb_window_t window)
    {
        std::string klass = class_hint(window).second;
        if (klass.empty())
            return std::nullopt;
        return klass;
    }

    // _NET_WM_NAME (UTF-8), else WM_NAME read as Latin-1.
    std::string title(xcb_window_t window)
    {
        for (bool utf8 : { true, false }) {
            xcb_atom_t property = utf8 ? wm_name : xcb_atom_t(XCB_ATOM_WM_NAME);
            xcb_atom_t type = utf8 ? utf8_string : xcb_atom_t(XCB_ATOM_STRING);
            xcb_get_property_reply_t* reply = xcb_get_property_reply(
                connection, xcb_get_property(connection, 0, window, property, type, 0, 4096), nullptr);
            std::string text;
            // A property stored under another type still gets a reply, just without its value, so
            // the type is compared too. An existing but empty _NET_WM_NAME counts as found and
            // ends the search.
            bool found = reply && reply->format == 8 && reply->type == type;
            if (found)
                text.assign(static_cast<const char*>(xcb_get_property_value(reply)),
                    static_cast<std::size_t>(xcb_get_property_value_length(reply)));
            std::free(reply);
            if (found && utf8)
                return text;
            if (found) {
                std::string converted;
                // A Latin-1 byte is its own code point. The unsigned type keeps 0xE9 at 233, where
                // a signed char would pass a negative value.
                for (unsigned char c : text)
                    append_utf8(converted, c);
                return converted;
            }
        }
        return {};
    }

    WindowInfo info_of(xcb_window_t window)
    {
        WindowInfo info;
        info.window = window;
        // The lookups are separate round trips, so a window that closes midway yields 0 or empty
        // parts and not a failure.
        info.pid = pid_of(window).value_or(0);
        std::tie(info.instance, info.klass) = class_hint(window);
        info.title = title(window);
        return info;
    }

    std::optional<xcb_window_t> active_window_id()
    {
        auto window = cardinal(root, active_window, XCB_ATOM_WINDOW);
        if (!window || *window == 0)
            return std::nullopt;
        return *window;
    }

    std::optional<int> pid_of(xcb_window_t window)
    {
        auto pid = cardinal(window, wm_pid, XCB_ATOM_CARDINAL);
        // Values above 0x7FFFFFFF would turn negative in an int, and 0 is kept free to mean
        // "unknown" in WindowInfo and in the callback.
        if (!pid || *pid == 0 || *pid > 0x7FFFFFFF)
            return std::nullopt;
        return static_cast<int>(*pid);
    }

    // Without a window manager: the top-level window that holds the input focus.
    std::optional<xcb_window_t> focused_top_level()
    {
        auto* focus = xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr);
        xcb_window_t window = focus ? focus->focus : XCB_NONE;
        std::free(focus);
        // Focus may sit on a nested child, so the walk climbs to the window whose parent is the
        // root. With root > A > B and focus on B, the first pass moves to A and the second returns
        // A. Focus on nothing, on the root or on PointerRoot skips the loop, and 32 levels bound
        // the round trips.
        for (int depth = 0;
             window != XCB_NONE && window != XCB_INPUT_FOCUS_POINTER_ROOT && window != root && depth < 32; ++depth) {
            auto* tree = xcb_query_tree_reply(connection, xcb_query_tree(connection, window), nullptr);
            if (!tree)
                return std::nullopt;
            xcb_window_t parent = tree->parent;
            std::free(tree);
            if (parent == root)
                return window;
            window = parent;
        }
        return std::nullopt;
    }

    std::optional<int> active_pid()
    {
        auto window = active_window_id();
        return window ? pid_of(*window) : std::nullopt;
    }

    // Replies read for a request can carry events along into XCB's queue, where the descriptor
    // watch would not see them; read them on the thread's next turn, never inside the request.
    void schedule_drain()
    {
        // Without a watch nothing is posted, so an instance that never watches does not involve
        // the accessibility thread here. The flag folds several requests in one turn into a single
        // drain.
        if (!watch || drain_scheduled)
            return;
        drain_scheduled = true;
        AtspiThread::instance().post([this] {
            drain_scheduled = false;
            // The watch may have been removed between the post and this turn.
            if (watch)
                drain_events();
        });
    }

    void drain_events()
    {
        // xcb_poll_for_event does not block, and active_pid() below can queue more events while it
        // waits for its replies; the loop takes those too before it ends.
        while (xcb_generic_event_t* event = xcb_poll_for_event(connection)) {
            // The mask drops the top bit, which marks events sent by a client with SendEvent. The
            // atom is read now because the event is freed next.
            bool active_changed = (event->response_type & 0x7F) == XCB_PROPERTY_NOTIFY
                && reinterpret_cast<xcb_property_notify_event_t*>(event)->atom == active_window;
            std::free(event);
            if (active_changed && changed) {
                int pid = active_pid().value_or(0);
                // Moving between two windows of pid 100 stays silent; going on to a window of pid
                // 200 calls changed(200) once.
                if (pid != last_pid) {
                    last_pid = pid;
                    changed(pid);
                }
            }
        }
    }
};

X11Desktop::X11Desktop()
    : m_state(std::make_unique<State>())
{
}

X11Desktop::~X11Desktop() = default;

std::optional<ActiveApplication> X11Desktop::active_application()
{
    if (!m_state->ensure())
        return std::nullopt;
    std::optional<ActiveApplication> app;
    if (auto window = m_state->active_window_id()) {
        if (auto pid = m_state->pid_of(*window)) {
            app = ActiveApplication { *pid, m_state->window_class(*window) };
            if (!app->identity) {
                std::ifstream comm("/proc/" + std::to_string(*pid) + "/comm");
                std::string name;
                if (std::getline(comm, name) && !name.empty())
                    app->identity = name;
            }
            if (app->identity)
                app->identity = ascii_lowercase(*app->identity);
        }
    }
    m_state->schedule_drain();
    return app;
}

std::optional<WindowInfo> X11Desktop::active_window()
{
    if (!m_state->ensure())
        return std::nullopt;
    std::optional<WindowInfo> info;
    if (auto window = m_state->active_window_id())
        info = m_state->info_of(*window);
    else if (auto focused = m_state->focused_top_level())
        info = m_state->info_of(*focused);
    m_state->schedule_drain();
    return info;
}

std::optional<std::vector<WindowInfo>> X11Desktop::client_windows()
{
    if (!m_state->ensure())
        return std::nullopt;
    xcb_get_property_reply_t* reply = xcb_get_property_reply(m_state->connection,
        xcb_get_property(m_state->connection, 0, m_state->root, m_state->client_list, XCB_ATOM_WINDOW, 0, 4096),
        nullptr);
    std::optional<std::vector<WindowInfo>> windows;
    // A missing property has format 0 and gives none, whereas an existing empty list gives an
    // empty vector. The ids point into the reply, so it is freed after the loop.
    if (reply && reply->format == 32) {
        windows.emplace();
        auto* ids = static_cast<const xcb_window_t*>(xcb_get_property_value(reply));
        int count = xcb_get_property_value_length(reply) / 4;
        for (int i = 0; i < count; ++i)
            windows->push_back(m_state->info_of(ids[i]));
    }
    std::free(reply);
    m_state->schedule_drain();
    return windows;
}

void X11Desktop::watch_activations(std::function<void(int pid)> changed)
{
    stop_watching();
    if (!m_state->ensure())
        return;
    m_state->changed = std::move(changed);
    // Starting from the current pid keeps the callback for a later change and does not report the
    // present state.
    m_state->last_pid = m_state->active_pid().value_or(0);
    uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
    xcb_change_window_attributes(m_state->connection, m_state->root, XCB_CW_EVENT_MASK, &mask);
    // No reply is awaited for this request, so without the flush it could stay in XCB's output
    // buffer.
    xcb_flush(m_state->connection);

    m_state->watch = g_unix_fd_source_new(
        xcb_get_file_descriptor(m_state->connection), static_cast<GIOCondition>(G_IO_IN | G_IO_HUP | G_IO_ERR));
    GUnixFDSourceFunc on_readable = [](gint, GIOCondition, gpointer data) -> gboolean {
        auto* state = static_cast<State*>(data);
        if (xcb_connection_has_error(state->connection)) {
            // The display went away: stop watching; the next request reconnects.
            state->watch = nullptr;
            return G_SOURCE_REMOVE;
        }
        state->drain_events();
        return G_SOURCE_CONTINUE;
    };
    // GLib's documented way to pass a typed callback through the generic setter.
    g_source_set_callback(m_state->watch, reinterpret_cast<GSourceFunc>(reinterpret_cast<void (*)(void)>(on_readable)),
        m_state.get(), nullptr);
    g_source_attach(m_state->watch, AtspiThread::instance().context());
    // Events already read while answering the requests above wait in XCB's queue.
    m_state->drain_events();
}

void X11Desktop::stop_watching()
{
    m_state->remove_watch();
    m_state->changed = nullptr;
    // The event mask is kept per client, so clearing it leaves other programs' selections on the
    // root window alone.
    if (m_state->connection && !xcb_connection_has_error(m_state->connection)) {
        uint32_t mask = XCB_EVENT_MASK_NO_EVENT;
        xcb_change_window_attributes(m_state->connection, m_state->root, XCB_CW_EVENT_MASK, &mask);
        xcb_flush(m_state->connection);
    }
}

bool X11Desktop::has_xtest()
{
    if (!m_state->ensure())
        return false;
    static constexpr char name[] = "XTEST";
    xcb_query_extension_cookie_t cookie = xcb_query_extension(m_state->connection, sizeof(name) - 1, name);
    xcb_query_extension_reply_t* reply = xcb_query_extension_reply(m_state->connection, cookie, nullptr);
    bool present = reply && reply->present;
    std::free(reply);
    m_state->schedule_drain();
    return present;
}

bool X11Desktop::can_read_screen()
{
    if (!m_state->ensure())
        return false;
    xcb_get_image_cookie_t cookie
        = xcb_get_image(m_state->connection, XCB_IMAGE_FORMAT_Z_PIXMAP, m_state->root, 0, 0, 1, 1, ~0u);
    xcb_get_image_reply_t* reply = xcb_get_image_reply(m_state->connection, cookie, nullptr);
    bool read = reply != nullptr;
    std::free(reply);
    m_state->schedule_drain();
    return read;
}

X11Desktop& thread_desktop()
{
    // Never deleted, so no static destructor closes the connection or touches the main context at
    // exit.
    static X11Desktop* desktop = new X11Desktop();
    return *desktop;
}

} // namespace orr::platform::linux_backend
