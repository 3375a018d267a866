#include "platform/linux/gtk_app.h"

#include "core/log.h"
#include "platform/api/page_url.h"
#include "platform/linux/geometry_x11.h"
#include "platform/linux/gtk_internal.h"

#include <X11/Xlib.h>
#include <gdk/gdkx.h>
#include <glib/gstdio.h>

#include <fcntl.h>
#include <spawn.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>

extern char** environ;

namespace orr::platform::linux_gtk {

void require_main_thread(const GtkApp& app, const char* what)
{
    if (!app.is_main_thread()) {
        std::fprintf(stderr, "platform misuse: %s called off the main thread\n", what);
        std::fflush(stderr);
        std::abort();
    }
}

namespace {

// The executable and its arguments, read at start-up: after an in-place update the link
// /proc/self/exe names a deleted file, and by exit time it is too late to ask.
void read_own_command_line(std::string& executable, std::vector<std::string>& arguments)
{
    char buffer[4096];
    ssize_t length = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    if (length > 0)
        executable.assign(buffer, static_cast<size_t>(length));
    std::ifstream cmdline("/proc/self/cmdline", std::ios::binary);
    std::string all((std::istreambuf_iterator<char>(cmdline)), std::istreambuf_iterator<char>());
    size_t start = 0;
    while (start < all.size()) {
        size_t end = all.find('\0', start);
        if (end == std::string::npos)
            end = all.size();
        arguments.push_back(all.substr(start, end - start));
        start = end + 1;
    }
}

// Compositing in the web process costs about 0.7 s and 80 MB before the first paint when the
// display has no GPU behind it (Xvfb, software-only servers). A server with direct rendering
// offers DRI3; without it WebKit's accelerated path only adds a software GL stack. With it,
// WebKit's own policy stays.
bool display_has_direct_rendering()
{
    GdkDisplay* display = gdk_display_get_default();
    if (!display || !GDK_IS_X11_DISPLAY(display))
        return false;
    Display* xdisplay = gdk_x11_display_get_xdisplay(display);
    int opcode = 0, event = 0, error = 0;
    return XQueryExtension(xdisplay, "DRI3", &opcode, &event, &error);
}

void set_default_icon(const std::vector<std::uint8_t>& rgba)
{
    constexpr int side = 32;
    if (rgba.size() != side * side * 4)
        return;
    GBytes* bytes = g_bytes_new(rgba.data(), rgba.size());
    GdkPixbuf* pixbuf = gdk_pixbuf_new_from_bytes(bytes, GDK_COLORSPACE_RGB, TRUE, 8, side, side, side * 4);
    g_bytes_unref(bytes);
    gtk_window_set_default_icon(pixbuf);
    g_object_unref(pixbuf);
}

struct PostedTask {
    std::function<void()> task;
    std::shared_ptr<std::atomic<bool>> loop_running;
};

gboolean run_posted(gpointer data)
{
    auto* posted = static_cast<PostedTask*>(data);
    // Work posted to a loop that has ended is dropped with it (the clean-up after the loop
    // turns the GLib context over once more, which must not run application work).
    if (posted->task && posted->loop_running->load()) {
        auto task = std::move(posted->task);
        try {
            task();
        } catch (const std::exception& error) {
            log_line("", std::string("a main-loop task failed: ") + error.what());
        } catch (...) {
            log_line("", "a main-loop task failed");
        }
    }
    return G_SOURCE_REMOVE;
}

void free_posted(gpointer data)
{
    delete static_cast<PostedTask*>(data);
}

} // namespace

// GDK gives every window a GL-capable visual when the display offers GLX. Without direct rendering
// that is one of the software GLX's visuals, and a window of ours with it that opened over another
// of ours never reached the screen, although it drew: the About panel and the update check's
// window stayed blank, with or without a compositing manager. A dialog draws with cairo alone, so
// it takes the visual the X screen itself uses. The web views keep GDK's visual (their pages need
// GDK's GL).
void use_screen_visual_without_direct_rendering(GtkWidget* window)
{
    if (display_has_direct_rendering())
        return;
    GdkScreen* screen = gtk_widget_get_screen(window);
    if (!screen || !GDK_IS_X11_SCREEN(screen))
        return;
    Display* xdisplay = GDK_SCREEN_XDISPLAY(screen);
    Visual* own = DefaultVisual(xdisplay, GDK_SCREEN_XNUMBER(screen));
    if (GdkVisual* visual = gdk_x11_screen_lookup_visual(screen, XVisualIDFromVisual(own)))
        gtk_widget_set_visual(window, visual);
}

GtkApp::GtkApp(AppOptions options)
    : m_options(std::move(options))
    , m_main_thread(std::this_thread::get_id())
{
}

GtkApp::~GtkApp()
{
    shut_down();
}

Result<void> GtkApp::initialise()
{
    read_own_command_line(m_executable, m_arguments);

    if (!m_options.application_name.empty())
        g_set_application_name(m_options.application_name.c_str());
    set_default_icon(m_options.icon_rgba);

    WebKitWebsiteDataManager* manager = nullptr;
    if (m_options.data_directory.empty()) {
        manager = webkit_website_data_manager_new_ephemeral();
    } else {
        if (g_mkdir_with_parents(m_options.data_directory.c_str(), 0700) != 0)
            return Error("cannot create the web data directory " + m_options.data_directory);
        std::string cache
            = m_options.cache_directory.empty() ? m_options.data_directory + "/cache" : m_options.cache_directory;
        manager = WEBKIT_WEBSITE_DATA_MANAGER(g_object_new(WEBKIT_TYPE_WEBSITE_DATA_MANAGER, "base-data-directory",
            m_options.data_directory.c_str(), "base-cache-directory", cache.c_str(), nullptr));
    }
    m_data_manager.reset(manager);
    m_context.reset(webkit_web_context_new_with_website_data_manager(manager));
    webkit_web_context_set_cache_model(m_context.get(), WEBKIT_CACHE_MODEL_DOCUMENT_BROWSER);

    WebKitCookieManager* cookie_manager = webkit_web_context_get_cookie_manager(m_context.get());
    if (!m_options.data_directory.empty()) {
        std::string cookie_file = m_options.data_directory + "/cookies.sqlite";
        webkit_cookie_manager_set_persistent_storage(
            cookie_manager, cookie_file.c_str(), WEBKIT_COOKIE_PERSISTENT_STORAGE_SQLITE);
    }
    m_cookies = make_cookie_store(*this, cookie_manager);

    register_app_scheme(m_context.get(), m_options.scheme, m_options.assets);

    auto shared_settings = [] {
        WebKitSettings* settings = webkit_settings_new();
        webkit_settings_set_enable_developer_extras(settings, FALSE);
        webkit_settings_set_javascript_can_access_clipboard(settings, FALSE);
        webkit_settings_set_enable_back_forward_navigation_gestures(settings, FALSE);
        // getUserMedia and MediaRecorder for the pages' dictation; which page may open a device is
        // decided per request (gtk_window.cpp).
        webkit_settings_set_enable_media_stream(settings, TRUE);
        return settings;
    };
    m_settings.reset(shared_settings());
    if (!display_has_direct_rendering())
        webkit_settings_set_hardware_acceleration_policy(m_settings.get(), WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
    // Transparent windows keep WebKit's own policy everywhere: without compositing, the web view
    // adds each update to its backing store over what was there, so on a display without direct
    // rendering the island kept every earlier frame where its page turned transparent (a removed
    // card stayed on screen). A composited page hands over whole frames.
    m_transparent_settings.reset(shared_settings());
    return {};
}

int GtkApp::run(std::function<void(App&, const RunEvent&)> handler)
{
    require_main_thread(*this, "App::run");
    m_loop_running = true;
    m_run_handler = std::move(handler);
    // Ready is delivered from inside the loop, so work it posts and waits for can proceed.
    post_main([this] {
        if (m_loop_running && !m_exit_requested)
            m_run_handler(*this, RunEvent { RunEventKind::Ready });
    });
    if (!m_exit_requested)
        gtk_main();
    m_loop_running = false;
    m_accepting_tasks->store(false);
    RunEvent ending { RunEventKind::ExitRequested, m_exit_status, m_restart };
    m_run_handler(*this, ending);
    ending.kind = RunEventKind::Exit;
    m_run_handler(*this, ending);
    return m_exit_status;
}

void GtkApp::exit(int status)
{
    require_main_thread(*this, "App::exit");
    if (m_exit_requested)
        return;
    m_exit_requested = true;
    m_exit_status = status;
    if (m_loop_running && gtk_main_level() > 0)
        gtk_main_quit();
}

void GtkApp::restart()
{
    require_main_thread(*this, "App::restart");
    if (m_exit_requested)
        return;
    m_restart = true;
    exit(0);
}

void GtkApp::shut_down()
{
    require_main_thread(*this, "App::shut_down");
    auto windows = m_windows;
    for (auto& window : windows)
        (void)window->close();
    m_windows.clear();
    // Let WebKit finish the teardown it queued (closing the web processes, which writes out
    // local storage) before the context goes away.
    for (int i = 0; i < 200 && g_main_context_iteration(nullptr, FALSE); ++i) { }
    m_cookies.reset();
    m_settings.reset();
    m_transparent_settings.reset();
    m_context.reset();
    m_data_manager.reset();
    for (int i = 0; i < 200 && g_main_context_iteration(nullptr, FALSE); ++i) { }
}

Result<void> GtkApp::relaunch()
{
    if (m_executable.empty())
        return Error("cannot find the running executable");
    std::vector<char*> argv;
    for (auto& argument : m_arguments)
        argv.push_back(argument.data());
    if (argv.empty())
        argv.push_back(m_executable.data());
    argv.push_back(nullptr);

    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID);
    // Descriptors are inherited unless marked close-on-exec; GLib and WebKit mark theirs, and
    // standard input, output and error stay with the new process on purpose.
    pid_t pid = 0;
    int result = posix_spawn(&pid, m_executable.c_str(), nullptr, &attributes, argv.data(), environ);
    posix_spawnattr_destroy(&attributes);
    if (result != 0)
        return Error(std::string("cannot start the application again: ") + g_strerror(result));
    return {};
}

Result<std::shared_ptr<Window>> GtkApp::create_window(const WindowSpec& spec)
{
    require_main_thread(*this, "App::create_window");
    if (!m_context)
        return Error("the application has shut down");
    if (window(spec.label))
        return Error("a window with label `" + spec.label + "` already exists");
    auto created = std::make_shared<GtkWindowImpl>(*this, spec);
    m_windows.push_back(created);
    created->build(m_context.get(), spec.transparent ? m_transparent_settings.get() : m_settings.get());
    return std::shared_ptr<Window>(created);
}

std::shared_ptr<Window> GtkApp::window(std::string_view label)
{
    require_main_thread(*this, "App::window");
    for (auto& window : m_windows)
        if (window->label() == label && !window->is_closed())
            return window;
    return nullptr;
}

std::vector<std::string> GtkApp::window_labels() const
{
    require_main_thread(*this, "App::window_labels");
    std::vector<std::string> labels;
    for (const auto& window : m_windows)
        if (!window->is_closed())
            labels.push_back(window->label());
    return labels;
}

void GtkApp::forget_window(const GtkWindowImpl* window)
{
    std::erase_if(m_windows, [&](const auto& w) { return w.get() == window; });
}

void GtkApp::post_main(std::function<void()> task)
{
    // g_idle_add always queues, also on the main thread, so a posted task never runs inside
    // its poster; the destroy function frees the closure whether or not it ran.
    g_idle_add_full(G_PRIORITY_DEFAULT, run_posted, new PostedTask { std::move(task), m_accepting_tasks }, free_posted);
}

void GtkApp::add_web_view_setup(std::function<void(WebView&)> setup)
{
    require_main_thread(*this, "App::add_web_view_setup");
    m_web_view_setups.push_back(std::move(setup));
}

void GtkApp::set_window_event_handler(std::function<void(Window&, WindowEvent&)> handler)
{
    require_main_thread(*this, "App::set_window_event_handler");
    m_window_event_handler = std::move(handler);
}

void GtkApp::deliver_window_event(Window& window, WindowEvent& event)
{
    if (m_window_event_handler)
        m_window_event_handler(window, event);
}

std::string GtkApp::page_url(std::string_view path) const
{
    return page_url_for(m_options.scheme, path);
}

namespace {

void publish_gdk_scale()
{
    GdkDisplay* display = gdk_display_get_default();
    if (!display)
        return;
    GdkMonitor* monitor = gdk_display_get_primary_monitor(display);
    if (!monitor && gdk_display_get_n_monitors(display) > 0)
        monitor = gdk_display_get_monitor(display, 0);
    if (monitor)
        linux_backend::publish_device_scale(gdk_monitor_get_scale_factor(monitor));
}

void watch_monitor_scale(GdkMonitor* monitor)
{
    g_signal_connect(monitor, "notify::scale-factor",
        G_CALLBACK(+[](GObject*, GParamSpec*, gpointer) { publish_gdk_scale(); }), nullptr);
}

} // namespace

void follow_gdk_scale()
{
    GdkDisplay* display = gdk_display_get_default();
    if (!display)
        return;
    for (int i = 0; i < gdk_display_get_n_monitors(display); ++i)
        watch_monitor_scale(gdk_display_get_monitor(display, i));
    g_signal_connect(display, "monitor-added", G_CALLBACK(+[](GdkDisplay*, GdkMonitor* monitor, gpointer) {
        watch_monitor_scale(monitor);
        publish_gdk_scale();
    }),
        nullptr);
    g_signal_connect(display, "monitor-removed",
        G_CALLBACK(+[](GdkDisplay*, GdkMonitor*, gpointer) { publish_gdk_scale(); }), nullptr);
    publish_gdk_scale();
}

Result<std::unique_ptr<App>> create_app(AppOptions options)
{
    // Xlib is used from more than one thread (the agent's watchers open their own displays,
    // WebKit's compositor may touch the shared one); this must precede every other Xlib call.
    XInitThreads();
    // Wayland sessions run the application through XWayland: global features need X11.
    gdk_set_allowed_backends("x11");
    if (!gtk_init_check(nullptr, nullptr))
        return Error("cannot open the X11 display (is DISPLAY set?)");
    follow_gdk_scale();
    auto app = std::make_unique<GtkApp>(std::move(options));
    TRY(app->initialise());
    return std::unique_ptr<App>(std::move(app));
}

} // namespace orr::platform::linux_gtk
