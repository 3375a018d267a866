#include "platform/linux/gtk_internal.h"

#include <X11/Xlib.h>
#include <cairo.h>
#include <gdk/gdkx.h>

namespace orr::platform::linux_gtk {

namespace {

struct WindowRef {
    std::weak_ptr<GtkWindowImpl> window;
};

void free_window_ref(gpointer data, GClosure*)
{
    delete static_cast<WindowRef*>(data);
}

std::shared_ptr<GtkWindowImpl> lock_ref(gpointer data)
{
    return static_cast<WindowRef*>(data)->window.lock();
}

gboolean on_delete(GtkWidget*, GdkEvent*, gpointer data)
{
    if (auto window = lock_ref(data))
        return window->handle_delete() ? TRUE : FALSE;
    return FALSE;
}

void on_destroy(GtkWidget*, gpointer data)
{
    if (auto window = lock_ref(data))
        window->handle_destroyed();
}

gboolean on_focus_in(GtkWidget*, GdkEvent*, gpointer data)
{
    if (auto window = lock_ref(data))
        window->handle_focus(true);
    return FALSE;
}

gboolean on_focus_out(GtkWidget*, GdkEvent*, gpointer data)
{
    if (auto window = lock_ref(data))
        window->handle_focus(false);
    return FALSE;
}

gboolean on_state(GtkWidget*, GdkEventWindowState* event, gpointer data)
{
    if (auto window = lock_ref(data))
        window->handle_state(event->new_window_state);
    return FALSE;
}

// The application's own pages may record from the microphone (dictation, voice notes); no
// other page gets a device, and nothing gets the camera, the screen, notifications or any
// other permission through the web view.
gboolean on_permission_request(WebKitWebView* view, WebKitPermissionRequest* request, gpointer data)
{
    const auto* scheme = static_cast<const std::string*>(data);
    const char* uri = webkit_web_view_get_uri(view);
    std::string own_prefix = *scheme + "://localhost/";
    bool own_page = uri && std::string_view(uri).starts_with(own_prefix);
    bool microphone_only = WEBKIT_IS_USER_MEDIA_PERMISSION_REQUEST(request)
        && webkit_user_media_permission_is_for_audio_device(WEBKIT_USER_MEDIA_PERMISSION_REQUEST(request))
        && !webkit_user_media_permission_is_for_video_device(WEBKIT_USER_MEDIA_PERMISSION_REQUEST(request))
        && !webkit_user_media_permission_is_for_display_device(WEBKIT_USER_MEDIA_PERMISSION_REQUEST(request));
    if (own_page && microphone_only)
        webkit_permission_request_allow(request);
    else
        webkit_permission_request_deny(request);
    return TRUE;
}

// A transparent window's frame is drawn over what the last frame left in its buffer: this clear
// starts each frame from nothing before the window draws its children. What the web view itself
// hands over is a whole frame only when its page is composited, which transparent windows keep
// on every display (gtk_app.cpp).
gboolean clear_frame(GtkWidget*, cairo_t* cr, gpointer)
{
    cairo_save(cr);
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    cairo_set_source_rgba(cr, 0, 0, 0, 0);
    cairo_paint(cr);
    cairo_restore(cr);
    return FALSE;
}

// Window positions count from the primary monitor's top-left corner (GDK's coordinates count
// from the root window's), so (0, 0) is that corner however the monitors are laid out.
GdkPoint primary_origin()
{
    GdkDisplay* display = gdk_display_get_default();
    GdkMonitor* monitor = display ? gdk_display_get_primary_monitor(display) : nullptr;
    if (!monitor && display && gdk_display_get_n_monitors(display) > 0)
        monitor = gdk_display_get_monitor(display, 0);
    if (!monitor)
        return { 0, 0 };
    GdkRectangle geometry;
    gdk_monitor_get_geometry(monitor, &geometry);
    return { geometry.x, geometry.y };
}

void move_to(GtkWindow* window, Point position)
{
    GdkPoint origin = primary_origin();
    gtk_window_move(window, origin.x + static_cast<int>(position.x), origin.y + static_cast<int>(position.y));
}

void connect(GtkWidget* widget, const char* signal, GCallback callback, const std::shared_ptr<GtkWindowImpl>& window)
{
    g_signal_connect_data(widget, signal, callback, new WindowRef { window }, free_window_ref, GConnectFlags(0));
}

} // namespace

GtkWindowImpl::GtkWindowImpl(GtkApp& app, const WindowSpec& spec)
    : m_app(app)
    , m_label(spec.label)
    , m_spec(spec)
    , m_level(spec.level)
    , m_ignore_cursor_events(spec.ignore_cursor_events)
{
}

GtkWindowImpl::~GtkWindowImpl()
{
    if (m_window) {
        GtkWidget* widget = std::exchange(m_window, nullptr);
        if (m_web_view)
            m_web_view->detach();
        gtk_widget_destroy(widget);
    }
}

void GtkWindowImpl::build(WebKitWebContext* context, WebKitSettings* settings)
{
    // The companion overlay sits above everything and must never take focus or be managed:
    // an override-redirect window is the only X11 form of that.
    GtkWindowType type = m_spec.level >= window_level::overlay ? GTK_WINDOW_POPUP : GTK_WINDOW_TOPLEVEL;
    m_window = gtk_window_new(type);
    GtkWindow* window = GTK_WINDOW(m_window);

    gtk_window_set_title(window, m_spec.title.c_str());
    gtk_window_set_default_size(
        window, static_cast<int>(m_spec.inner_size.width), static_cast<int>(m_spec.inner_size.height));
    gtk_window_set_resizable(window, m_spec.resizable);
    gtk_window_set_decorated(window, m_spec.decorations);
    gtk_window_set_deletable(window, m_spec.closable);
    gtk_window_set_skip_taskbar_hint(window, m_spec.skip_taskbar);
    gtk_window_set_skip_pager_hint(window, m_spec.skip_taskbar);
    gtk_window_set_accept_focus(window, m_spec.focused || type == GTK_WINDOW_TOPLEVEL);
    gtk_window_set_focus_on_map(window, m_spec.focused);
    if (m_spec.position)
        move_to(window, *m_spec.position);
    if (m_spec.always_on_top || m_level > window_level::normal)
        gtk_window_set_keep_above(window, TRUE);
    if (m_spec.visible_on_all_workspaces)
        gtk_window_stick(window);
    if (m_spec.fullscreen)
        gtk_window_fullscreen(window);

    if (m_spec.transparent) {
        GdkScreen* screen = gtk_widget_get_screen(m_window);
        if (GdkVisual* visual = gdk_screen_get_rgba_visual(screen))
            gtk_widget_set_visual(m_window, visual);
        gtk_widget_set_app_paintable(m_window, TRUE);
        g_signal_connect(m_window, "draw", G_CALLBACK(clear_frame), nullptr);
    }

    auto content = GRef<WebKitUserContentManager>(webkit_user_content_manager_new());
    auto* view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, "settings", settings,
        "user-content-manager", content.get(), nullptr));
    if (m_spec.transparent) {
        GdkRGBA clear { 0, 0, 0, 0 };
        webkit_web_view_set_background_color(view, &clear);
    }
    g_signal_connect(
        view, "permission-request", G_CALLBACK(on_permission_request), const_cast<std::string*>(&m_app.scheme()));
    // The web view fills a vertical box, so a menu bar can go above it later without moving it.
    GtkWidget* content_box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
    gtk_box_pack_start(GTK_BOX(content_box), GTK_WIDGET(view), TRUE, TRUE, 0);
    gtk_container_add(GTK_CONTAINER(m_window), content_box);
    gtk_widget_show(content_box);
    m_web_view = std::make_unique<GtkWebView>(m_app, m_label, view, content.get());

    auto self = shared_from_this();
    connect(m_window, "delete-event", G_CALLBACK(on_delete), self);
    connect(m_window, "destroy", G_CALLBACK(on_destroy), self);
    connect(m_window, "focus-in-event", G_CALLBACK(on_focus_in), self);
    connect(m_window, "focus-out-event", G_CALLBACK(on_focus_out), self);
    connect(m_window, "window-state-event", G_CALLBACK(on_state), self);

    for (const auto& setup : m_app.web_view_setups())
        setup(*m_web_view);
    m_web_view->load_url(m_app.page_url(m_spec.url));

    gtk_widget_show(GTK_WIDGET(view));
    apply_input_shape();
    if (m_spec.visible)
        gtk_widget_show(m_window);
}

WebView* GtkWindowImpl::web_view()
{
    return m_window ? m_web_view.get() : nullptr;
}

Result<void> GtkWindowImpl::require_open() const
{
    require_main_thread(m_app, "a window operation");
    if (!m_window)
        return Error("window `" + m_label + "` is closed");
    return {};
}

void GtkWindowImpl::apply_input_shape()
{
    if (!m_window)
        return;
    if (m_ignore_cursor_events) {
        cairo_region_t* empty = cairo_region_create();
        gtk_widget_input_shape_combine_region(m_window, empty);
        cairo_region_destroy(empty);
    } else {
        gtk_widget_input_shape_combine_region(m_window, nullptr);
    }
}

Result<void> GtkWindowImpl::show()
{
    TRY(require_open());
    // A window manager places a window that maps again as if it were new: put it back where it
    // was hidden.
    if (m_hidden_at && !gtk_widget_get_visible(m_window))
        gtk_window_move(GTK_WINDOW(m_window), m_hidden_at->x, m_hidden_at->y);
    m_hidden_at.reset();
    gtk_widget_show(m_window);
    return {};
}

Result<void> GtkWindowImpl::hide()
{
    TRY(require_open());
    if (gtk_widget_get_visible(m_window)) {
        GdkPoint at {};
        gtk_window_get_position(GTK_WINDOW(m_window), &at.x, &at.y);
        m_hidden_at = at;
    }
    gtk_widget_hide(m_window);
    return {};
}

Result<void> GtkWindowImpl::focus()
{
    TRY(require_open());
    GtkWindow* window = GTK_WINDOW(m_window);
    if (gtk_window_get_window_type(window) != GTK_WINDOW_POPUP) {
        // Presenting a minimised window would restore it; only unminimize() does that.
        if (m_state & GDK_WINDOW_STATE_ICONIFIED)
            return {};
        gtk_window_present_with_time(window, GDK_CURRENT_TIME);
        return {};
    }
    // An override-redirect window (the companion) is no window manager's to focus: it takes the
    // keyboard itself, on request only. Its input shape still lets clicks through.
    GdkWindow* native = gtk_widget_get_window(m_window);
    if (!native || !gtk_widget_get_mapped(m_window))
        return Error("window `" + m_label + "` is not shown");
    if (!gtk_window_get_focus(window))
        gtk_widget_child_focus(m_window, GTK_DIR_TAB_FORWARD);
    gdk_window_raise(native);
    if (GDK_IS_X11_WINDOW(native))
        XSetInputFocus(GDK_WINDOW_XDISPLAY(native), GDK_WINDOW_XID(native), RevertToParent, CurrentTime);
    else
        gdk_window_focus(native, GDK_CURRENT_TIME);
    return {};
}

Result<void> GtkWindowImpl::close()
{
    TRY(require_open());
    gtk_widget_destroy(m_window); // "destroy" runs handle_destroyed
    return {};
}

Result<void> GtkWindowImpl::minimize()
{
    TRY(require_open());
    gtk_window_iconify(GTK_WINDOW(m_window));
    return {};
}

Result<void> GtkWindowImpl::unminimize()
{
    TRY(require_open());
    gtk_window_deiconify(GTK_WINDOW(m_window));
    // The window manager confirms later; a focus() right after this one presents the window.
    m_state = GdkWindowState(m_state & ~GDK_WINDOW_STATE_ICONIFIED);
    return {};
}

Result<void> GtkWindowImpl::set_title(const std::string& title)
{
    TRY(require_open());
    gtk_window_set_title(GTK_WINDOW(m_window), title.c_str());
    return {};
}

Result<void> GtkWindowImpl::set_position(Point position)
{
    TRY(require_open());
    move_to(GTK_WINDOW(m_window), position);
    return {};
}

Result<void> GtkWindowImpl::set_size(Size size)
{
    TRY(require_open());
    if (size.width < 1 || size.height < 1)
        return Error("window size must be positive");
    gtk_window_resize(GTK_WINDOW(m_window), static_cast<int>(size.width), static_cast<int>(size.height));
    return {};
}

Result<void> GtkWindowImpl::set_level(int level)
{
    TRY(require_open());
    m_level = level;
    gtk_window_set_keep_above(GTK_WINDOW(m_window), level > window_level::normal || m_spec.always_on_top);
    // No window manager keeps an override-redirect overlay on top: raise it over what is mapped.
    if (level >= window_level::overlay) {
        if (GdkWindow* native = gtk_widget_get_window(m_window))
            gdk_window_raise(native);
    }
    return {};
}

Result<void> GtkWindowImpl::set_always_on_top(bool on_top)
{
    TRY(require_open());
    m_spec.always_on_top = on_top;
    if (!on_top)
        m_level = window_level::normal;
    gtk_window_set_keep_above(GTK_WINDOW(m_window), on_top);
    return {};
}

Result<void> GtkWindowImpl::set_ignore_cursor_events(bool ignore)
{
    TRY(require_open());
    m_ignore_cursor_events = ignore;
    apply_input_shape();
    return {};
}

Result<bool> GtkWindowImpl::is_visible() const
{
    TRY(require_open());
    return static_cast<bool>(gtk_widget_get_visible(m_window));
}

Result<bool> GtkWindowImpl::is_focused() const
{
    TRY(require_open());
    return static_cast<bool>(gtk_window_is_active(GTK_WINDOW(m_window)));
}

Result<bool> GtkWindowImpl::is_fullscreen() const
{
    TRY(require_open());
    return (m_state & GDK_WINDOW_STATE_FULLSCREEN) != 0;
}

Result<bool> GtkWindowImpl::is_minimized() const
{
    TRY(require_open());
    return (m_state & GDK_WINDOW_STATE_ICONIFIED) != 0;
}

Result<Size> GtkWindowImpl::inner_size() const
{
    TRY(require_open());
    int width = 0, height = 0;
    gtk_window_get_size(GTK_WINDOW(m_window), &width, &height);
    return Size { double(width), double(height) };
}

Result<Point> GtkWindowImpl::outer_position() const
{
    TRY(require_open());
    int x = 0, y = 0;
    gtk_window_get_position(GTK_WINDOW(m_window), &x, &y);
    GdkPoint origin = primary_origin();
    return Point { double(x - origin.x), double(y - origin.y) };
}

Result<std::string> GtkWindowImpl::title() const
{
    TRY(require_open());
    const char* title = gtk_window_get_title(GTK_WINDOW(m_window));
    return std::string(title ? title : "");
}

Result<int> GtkWindowImpl::level() const
{
    TRY(require_open());
    return m_level;
}

bool GtkWindowImpl::handle_delete()
{
    WindowEvent event { WindowEventKind::CloseRequested };
    auto keep_alive = shared_from_this();
    m_app.deliver_window_event(*this, event);
    return event.prevent_close;
}

void GtkWindowImpl::handle_destroyed()
{
    if (!m_window)
        return;
    auto keep_alive = shared_from_this();
    m_window = nullptr;
    if (m_web_view)
        m_web_view->detach();
    WindowEvent event { WindowEventKind::Destroyed };
    m_app.deliver_window_event(*this, event);
    m_app.forget_window(this);
}

void GtkWindowImpl::handle_focus(bool gained)
{
    WindowEvent event { gained ? WindowEventKind::FocusGained : WindowEventKind::FocusLost };
    auto keep_alive = shared_from_this();
    m_app.deliver_window_event(*this, event);
}

void GtkWindowImpl::handle_state(GdkWindowState state)
{
    m_state = state;
}

} // namespace orr::platform::linux_gtk
