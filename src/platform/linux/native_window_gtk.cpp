/*
 * Gives GTK 3 windows the operations of the native window interface and describes the monitors. A
 * handle shares ownership of its window object but asks it for the widget on each call, because
 * the widget can be gone while the handle lives; most operations then do nothing. Monitor sizes
 * and positions leave here in device pixels, whether one monitor or the whole list is asked for.
 */
#include "platform/linux/native_window_gtk.h"

#include "platform/linux/gtk_internal.h"

#include <gdk/gdkx.h>

#include <cstdlib>
#include <cstring>

namespace orr::platform::linux_gtk {
namespace {

struct DestroyCallback {
    std::function<void()> callback;
};

void on_native_destroy(GtkWidget*, gpointer data)
{
    auto* destroyed = static_cast<DestroyCallback*>(data);
    // The slot is emptied before the call, so a repeated signal, or one raised from inside the
    // callback, finds nothing left to run.
    if (destroyed->callback)
        std::exchange(destroyed->callback, nullptr)();
}

// GLib runs this when the signal connection's closure goes away, whether or not the signal ever
// fired, so the heap slot is freed exactly once.
void free_destroy_callback(gpointer data, GClosure*)
{
    delete static_cast<DestroyCallback*>(data);
}

class GtkNativeWindow final : public NativeWindow {
public:
    explicit GtkNativeWindow(std::shared_ptr<GtkWindowImpl> window)
        : m_window(std::move(window))
    {
    }

    uint32_t window_number() override
    {
        GtkWidget* widget = m_window->native_widget();
        GdkWindow* native = widget ? gtk_widget_get_window(widget) : nullptr;
        // The widget has no GdkWindow until it is realized, and only an X11 one has an XID; 0
        // stands for no number in both cases.
        if (!native || !GDK_IS_X11_WINDOW(native))
            return 0;
        return static_cast<uint32_t>(gdk_x11_window_get_xid(native));
    }

    void set_collection_behavior(uint64_t bits) override
    {
        GtkWidget* widget = m_window->native_widget();
        if (!widget)
            return;
        GtkWindow* window = GTK_WINDOW(widget);
        // The bits are the whole wanted state, not a change: a bit that is absent undoes what an
        // earlier call had set.
        if (bits & collection_behavior::can_join_all_spaces)
            gtk_window_stick(window);
        else
            gtk_window_unstick(window);
        bool out_of_cycle = bits & collection_behavior::ignores_cycle;
        gtk_window_set_skip_taskbar_hint(window, out_of_cycle);
        gtk_window_set_skip_pager_hint(window, out_of_cycle);
    }

    void set_level(int level) override { (void)m_window->set_level(level); }

    void make_key_and_order_front(uint32_t event_time) override
    {
        GtkWidget* widget = m_window->native_widget();
        if (!widget)
            return;
        // Zero means that no user event is at hand. On a display that is not X11 it stays zero.
        if (event_time == 0) {
            GdkDisplay* display = gtk_widget_get_display(widget);
            if (GDK_IS_X11_DISPLAY(display))
                event_time = gdk_x11_display_get_user_time(display);
        }
        gtk_window_present_with_time(GTK_WINDOW(widget), event_time);
    }

    void on_destroyed(std::function<void()> callback) override
    {
        GtkWidget* widget = m_window->native_widget();
        // Without a widget no destroy signal can come any more, so the callback runs at once,
        // inside this call.
        if (!widget)
            return callback();
        // The connection owns the new slot from here on, and free_destroy_callback deletes it.
        g_signal_connect_data(widget, "destroy", G_CALLBACK(on_native_destroy),
            new DestroyCallback { std::move(callback) }, free_destroy_callback, GConnectFlags(0));
    }

private:
    std::shared_ptr<GtkWindowImpl> m_window;
};

MonitorInfo monitor_info(GdkMonitor* monitor)
{
    GdkRectangle geometry;
    gdk_monitor_get_geometry(monitor, &geometry);
    int scale = gdk_monitor_get_scale_factor(monitor);
    if (scale < 1)
        scale = 1;
    // GTK 3 gives the geometry in logical pixels.
    const char* model = gdk_monitor_get_model(monitor);
    // At scale 2, a monitor of 1280 by 720 at x 1280 is reported as 2560 by 1440 at x 2560. A
    // missing model becomes an empty name.
    return MonitorInfo { Size { double(geometry.width) * scale, double(geometry.height) * scale }, double(scale),
        Point { double(geometry.x) * scale, double(geometry.y) * scale }, model ? model : "" };
}

class GtkNativeWindows final : public NativeWindows {
public:
    std::shared_ptr<NativeWindow> native_window(const std::shared_ptr<Window>& window) override
    {
        auto gtk = std::dynamic_pointer_cast<GtkWindowImpl>(window);
        // A window of another back-end fails the cast and gets null, just as a closed one does.
        if (!gtk || gtk->is_closed())
            return nullptr;
        return std::make_shared<GtkNativeWindow>(std::move(gtk));
    }

    std::optional<MonitorInfo> primary_monitor() override
    {
        GdkDisplay* display = gdk_display_get_default();
        GdkMonitor* monitor = display ? gdk_display_get_primary_monitor(display) : nullptr;
        if (!monitor)
            return std::nullopt;
        return monitor_info(monitor);
    }

    std::vector<MonitorInfo> monitors() override { return list_monitors(); }

    bool has_compositing_manager() override
    {
        const char* allowed = std::getenv("ORRIVALE_ALLOW_WITHOUT_COMPOSITOR");
        // Only the exact text "1" counts; other values fall through to the real check.
        if (allowed && std::strcmp(allowed, "1") == 0)
            return true;
        GdkScreen* screen = gdk_screen_get_default();
        return screen && gdk_screen_is_composited(screen);
    }
};

} // namespace

std::vector<MonitorInfo> list_monitors()
{
    std::vector<MonitorInfo> all;
    GdkDisplay* display = gdk_display_get_default();
    // Without a display the count is 0 and the list comes back empty.
    int count = display ? gdk_display_get_n_monitors(display) : 0;
    for (int i = 0; i < count; ++i) {
        if (GdkMonitor* monitor = gdk_display_get_monitor(display, i))
            all.push_back(monitor_info(monitor));
    }
    return all;
}

std::unique_ptr<NativeWindows> create_native_windows()
{
    return std::make_unique<GtkNativeWindows>();
}

} // namespace orr::platform::linux_gtk
