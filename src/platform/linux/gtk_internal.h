// Shared between the files of the GTK back-end; never included outside src/platform/linux.
#pragma once

#include "platform/api/app.h"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace orr::platform::linux_gtk {

class GtkApp;

// Owns a GObject reference.
template <typename T> class GRef {
public:
    GRef() = default;
    explicit GRef(T* adopted)
        : m_ptr(adopted)
    {
    }
    GRef(const GRef&) = delete;
    GRef& operator=(const GRef&) = delete;
    GRef(GRef&& other) noexcept
        : m_ptr(std::exchange(other.m_ptr, nullptr))
    {
    }
    GRef& operator=(GRef&& other) noexcept
    {
        reset(std::exchange(other.m_ptr, nullptr));
        return *this;
    }
    ~GRef() { reset(); }

    static GRef ref(T* borrowed) { return GRef(borrowed ? static_cast<T*>(g_object_ref(borrowed)) : nullptr); }

    T* get() const { return m_ptr; }
    explicit operator bool() const { return m_ptr != nullptr; }
    void reset(T* adopted = nullptr)
    {
        if (m_ptr)
            g_object_unref(m_ptr);
        m_ptr = adopted;
    }

private:
    T* m_ptr = nullptr;
};

class GtkWebView;

class GtkWindowImpl final : public Window, public std::enable_shared_from_this<GtkWindowImpl> {
public:
    GtkWindowImpl(GtkApp& app, const WindowSpec& spec);
    ~GtkWindowImpl() override;

    // Builds the native window and web view; separate from the constructor so the signal
    // handlers can hold a weak reference to this object.
    void build(WebKitWebContext* context, WebKitSettings* settings);

    const std::string& label() const override { return m_label; }
    bool is_closed() const override { return m_window == nullptr; }
    WebView* web_view() override;
    GtkWebView* gtk_web_view() { return m_web_view.get(); }
    // The toplevel widget; null once the window is closed.
    GtkWidget* native_widget() const { return m_window; }

    Result<void> show() override;
    Result<void> hide() override;
    Result<void> focus() override;
    Result<void> close() override;
    Result<void> minimize() override;
    Result<void> unminimize() override;
    Result<void> set_title(const std::string& title) override;
    Result<void> set_position(Point position) override;
    Result<void> set_size(Size inner_size) override;
    Result<void> set_level(int level) override;
    Result<void> set_always_on_top(bool on_top) override;
    Result<void> set_ignore_cursor_events(bool ignore) override;

    Result<bool> is_visible() const override;
    Result<bool> is_focused() const override;
    Result<bool> is_fullscreen() const override;
    Result<bool> is_minimized() const override;
    Result<Size> inner_size() const override;
    Result<Point> outer_position() const override;
    Result<std::string> title() const override;
    Result<int> level() const override;

    // Called from the GTK signal handlers.
    bool handle_delete();
    void handle_destroyed();
    void handle_focus(bool gained);
    void handle_state(GdkWindowState state);

private:
    Result<void> require_open() const;
    void apply_input_shape();

    GtkApp& m_app;
    std::string m_label;
    WindowSpec m_spec;
    GtkWidget* m_window = nullptr;
    std::unique_ptr<GtkWebView> m_web_view;
    int m_level = 0;
    bool m_ignore_cursor_events = false;
    GdkWindowState m_state = GdkWindowState(0);
    std::optional<GdkPoint> m_hidden_at; // where hide() took a shown window from
};

class GtkWebView final : public WebView {
public:
    GtkWebView(GtkApp& app, std::string window_label, WebKitWebView* view, WebKitUserContentManager* content);
    ~GtkWebView() override;

    const std::string& window_label() const override { return m_window_label; }
    void evaluate_script(const std::string& script, std::function<void(Result<std::string>)> done = {}) override;
    void add_user_script(const std::string& source, ScriptInjection where) override;
    Result<void> set_script_message_handler(const std::string& name, ScriptMessageHandler handler) override;
    void on_load_committed(std::function<void(const std::string& uri)> callback) override;
    void on_load_finished(std::function<void(const std::string& uri)> callback) override;
    void on_web_process_ended(std::function<void(WebProcessEnd why)> callback) override;
    void load_url(const std::string& url) override;
    void reload() override;
    std::string current_uri() const override;
    Result<void> set_zoom(double level) override;
    double zoom() const override;

    WebKitWebView* native() const { return m_view; }
    // The native view is gone with its window; later calls become no-ops.
    void detach();

private:
    static void on_load_changed(WebKitWebView*, WebKitLoadEvent, gpointer self);
    static void on_process_terminated(WebKitWebView*, WebKitWebProcessTerminationReason, gpointer self);

    GtkApp& m_app;
    std::string m_window_label;
    WebKitWebView* m_view; // owned by the GtkWindow's widget tree
    GRef<WebKitUserContentManager> m_content;
    std::vector<gulong> m_content_handlers;
    std::vector<std::string> m_handler_names;
    std::vector<std::function<void(const std::string&)>> m_committed;
    std::vector<std::function<void(const std::string&)>> m_finished;
    std::vector<std::function<void(WebProcessEnd)>> m_process_ended;
    gulong m_load_handler = 0;
    gulong m_terminated_handler = 0;
};

// The shared cookie store (WebKitCookieManager of the data manager).
std::unique_ptr<CookieStore> make_cookie_store(GtkApp& app, WebKitCookieManager* manager);

// Registers the application's scheme on `context`, answering from `assets` on worker threads.
void register_app_scheme(WebKitWebContext* context, const std::string& scheme, AssetServer assets);

class GtkApp final : public App {
public:
    explicit GtkApp(AppOptions options);
    ~GtkApp() override;

    Result<void> initialise();

    int run(std::function<void(App&, const RunEvent&)> handler) override;
    void exit(int status) override;
    void restart() override;
    bool restart_requested() const override { return m_restart; }
    void shut_down() override;
    Result<void> relaunch() override;

    Result<std::shared_ptr<Window>> create_window(const WindowSpec& spec) override;
    std::shared_ptr<Window> window(std::string_view label) override;
    std::vector<std::string> window_labels() const override;

    void post_main(std::function<void()> task) override;
    bool is_main_thread() const override { return std::this_thread::get_id() == m_main_thread; }

    CookieStore& cookies() override { return *m_cookies; }
    void add_web_view_setup(std::function<void(WebView&)> setup) override;
    void set_window_event_handler(std::function<void(Window&, WindowEvent&)> handler) override;
    std::string page_url(std::string_view path) const override;

    // Back-end internals.
    const std::string& scheme() const { return m_options.scheme; }
    void deliver_window_event(Window& window, WindowEvent& event);
    void forget_window(const GtkWindowImpl* window);
    const std::vector<std::function<void(WebView&)>>& web_view_setups() const { return m_web_view_setups; }

private:
    AppOptions m_options;
    std::thread::id m_main_thread;
    GRef<WebKitWebsiteDataManager> m_data_manager;
    GRef<WebKitWebContext> m_context;
    GRef<WebKitSettings> m_settings;
    GRef<WebKitSettings> m_transparent_settings;
    std::unique_ptr<CookieStore> m_cookies;
    std::vector<std::shared_ptr<GtkWindowImpl>> m_windows;
    std::vector<std::function<void(WebView&)>> m_web_view_setups;
    std::function<void(Window&, WindowEvent&)> m_window_event_handler;
    std::function<void(App&, const RunEvent&)> m_run_handler;
    std::string m_executable;
    std::vector<std::string> m_arguments;
    int m_exit_status = 0;
    bool m_restart = false;
    bool m_exit_requested = false;
    bool m_loop_running = false;
    // Shared with every posted task: false once the loop has ended.
    std::shared_ptr<std::atomic<bool>> m_accepting_tasks = std::make_shared<std::atomic<bool>>(true);
};

// Main-thread check of the GTK back-end: a misuse is a programming error, so it aborts with the
// name of the call rather than letting GTK corrupt its state.
void require_main_thread(const GtkApp& app, const char* what);

// Gives a plain GTK window (a dialog of ours, not a web view's) the X screen's own visual on a
// display without direct rendering, before it is realised. See the definition.
void use_screen_visual_without_direct_rendering(GtkWidget* window);

} // namespace orr::platform::linux_gtk
