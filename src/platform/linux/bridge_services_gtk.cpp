#include "platform/linux/bridge_services_gtk.h"

#include "platform/linux/gtk_internal.h"
#include "platform/linux/native_window_gtk.h"

namespace orr::platform::linux_gtk {

namespace {

// The toplevel GTK window that hosts a back-end window's web view.
Result<GtkWindow*> native_window(Window& window)
{
    auto* impl = dynamic_cast<GtkWindowImpl*>(&window);
    if (!impl || impl->is_closed() || !impl->gtk_web_view())
        return Error("window `" + window.label() + "` is closed");
    GtkWidget* toplevel = gtk_widget_get_toplevel(GTK_WIDGET(impl->gtk_web_view()->native()));
    if (!toplevel || !GTK_IS_WINDOW(toplevel))
        return Error("window `" + window.label() + "` has no native window");
    return GTK_WINDOW(toplevel);
}

class GtkBridgeServices final : public BridgeServices {
public:
    Result<double> scale_factor(Window& window) override
    {
        GtkWindow* native = TRY(native_window(window));
        return static_cast<double>(gtk_widget_get_scale_factor(GTK_WIDGET(native)));
    }

    std::vector<MonitorInfo> monitors() override { return list_monitors(); }

    Result<void> start_dragging(Window& window) override
    {
        GtkWindow* native = TRY(native_window(window));
        GdkDisplay* display = gtk_widget_get_display(GTK_WIDGET(native));
        GdkSeat* seat = gdk_display_get_default_seat(display);
        GdkDevice* pointer = seat ? gdk_seat_get_pointer(seat) : nullptr;
        if (!pointer)
            return Error("no pointer to drag the window with");
        int x = 0;
        int y = 0;
        gdk_device_get_position(pointer, nullptr, &x, &y);
        gtk_window_begin_move_drag(native, 1, x, y, GDK_CURRENT_TIME);
        return {};
    }

    Result<void> set_theme(Window& window, std::optional<std::string> theme) override
    {
        GtkWindow* native = TRY(native_window(window));
        GtkSettings* settings = gtk_widget_get_settings(GTK_WIDGET(native));
        if (!settings)
            return Error("no GTK settings for window `" + window.label() + "`");
        // GTK 3 keeps one theme preference per screen; none resets it to the desktop's choice.
        if (theme)
            g_object_set(settings, "gtk-application-prefer-dark-theme", *theme == "dark" ? TRUE : FALSE, nullptr);
        else
            gtk_settings_reset_property(settings, "gtk-application-prefer-dark-theme");
        return {};
    }

    void pick_folder(Window& parent, FolderPickerOptions options,
        std::function<void(Result<std::optional<std::string>>)> done) override
    {
        auto native = native_window(parent);
        if (native.is_error()) {
            done(native.release_error());
            return;
        }
        GtkFileChooserNative* chooser
            = gtk_file_chooser_native_new(options.title.empty() ? nullptr : options.title.c_str(), native.value(),
                GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER, nullptr, nullptr);
        gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(chooser), TRUE);
        if (options.default_path)
            gtk_file_chooser_set_current_folder(GTK_FILE_CHOOSER(chooser), options.default_path->c_str());
        auto* callback = new std::function<void(Result<std::optional<std::string>>)>(std::move(done));
        g_signal_connect_data(
            chooser, "response", G_CALLBACK(+[](GtkNativeDialog* dialog, gint response, gpointer data) {
                auto* finish = static_cast<std::function<void(Result<std::optional<std::string>>)>*>(data);
                std::optional<std::string> chosen;
                if (response == GTK_RESPONSE_ACCEPT) {
                    if (char* path = gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(dialog))) {
                        chosen = path;
                        g_free(path);
                    }
                }
                auto answer = std::move(*finish);
                // The chooser holds the callback until it is destroyed; drop our reference after answering.
                g_object_unref(dialog);
                answer(std::move(chosen));
            }),
            callback,
            +[](gpointer data, GClosure*) {
                delete static_cast<std::function<void(Result<std::optional<std::string>>)>*>(data);
            },
            GConnectFlags(0));
        gtk_native_dialog_show(GTK_NATIVE_DIALOG(chooser));
    }

    void open_url(const std::string& url, std::function<void(Result<void>)> done) override
    {
        // The launch's callback runs in this thread's main context, that is on the main thread.
        auto* finish = new std::function<void(Result<void>)>(std::move(done));
        g_app_info_launch_default_for_uri_async(
            url.c_str(), nullptr, nullptr,
            +[](GObject*, GAsyncResult* result, gpointer data) {
                std::unique_ptr<std::function<void(Result<void>)>> answer(
                    static_cast<std::function<void(Result<void>)>*>(data));
                GError* error = nullptr;
                if (g_app_info_launch_default_for_uri_finish(result, &error)) {
                    (*answer)({});
                    return;
                }
                std::string message = error ? error->message : "no handler for the URL";
                if (error)
                    g_error_free(error);
                (*answer)(Error(message));
            },
            finish);
    }
};

} // namespace

std::unique_ptr<BridgeServices> create_bridge_services()
{
    return std::make_unique<GtkBridgeServices>();
}

} // namespace orr::platform::linux_gtk
