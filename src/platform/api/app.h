// The application: its main loop, its windows by label, the shared web-view services.
//
// One App per process, created by a back-end's factory (linux/gtk_app.h, or the fake) on the
// main thread, which then runs the loop. Every member is main-thread only except post_main,
// which any thread may call. Windows are looked up by label at each use; the App owns them.
//
// What it never does: block the main loop on a worker, or run application logic of its own.
#pragma once

#include "core/result.h"
#include "platform/api/cookies.h"
#include "platform/api/types.h"
#include "platform/api/webview.h"
#include "platform/api/window.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace orr::platform {

// One answer of the application's own URL scheme.
struct ServedAsset {
    std::string mime_type;
    std::string bytes;
    // Extra response headers; Content-Type and Content-Length are always added by the back-end.
    HeaderList headers;
};

// Serves a request path of the application's scheme ("/index.html", percent-encoded as sent).
// Runs on a worker thread, several at once: it must be thread-safe and must not touch the App.
// An error fails the request with its message.
using AssetServer = std::function<Result<ServedAsset>(const std::string& path)>;

struct AppOptions {
    std::string application_name; // "Pelloch (Orrivale)"
    std::string identifier; // "com.orrivale.app"
    // Pages of the application live at <scheme>://localhost/. Registered secure and CORS-enabled.
    std::string scheme = "orrivale";
    AssetServer assets;
    // Where web-view data lives (localStorage, IndexedDB, the cookie database). Empty: in memory.
    std::string data_directory;
    std::string cache_directory;
    // Default window icon, 32 x 32 RGBA rows top to bottom (4,096 bytes); empty for none.
    std::vector<std::uint8_t> icon_rgba;
};

enum class RunEventKind {
    Ready, // the loop has started
    Reopen, // the user asked for the application again while it runs
    ExitRequested, // the loop is about to end; never prevented
    Exit, // the loop has ended; clean-up follows
};

struct RunEvent {
    RunEventKind kind;
    int exit_status = 0;
    bool restart = false; // Exit/ExitRequested: the exit was asked for as a restart
};

class App {
public:
    virtual ~App() = default;

    // Runs the main loop, delivering run events to `handler` (Ready first). Returns after the
    // loop ended and Exit was delivered, with the status that exit() or restart() gave.
    virtual int run(std::function<void(App&, const RunEvent&)> handler) = 0;
    // Ends the loop with `status`.
    virtual void exit(int status) = 0;
    // Ends the loop with status 0 and marks the exit as a restart; see relaunch().
    virtual void restart() = 0;
    virtual bool restart_requested() const = 0;
    // Closes every window and releases the web-view services. Called after run() returned;
    // the data stores are flushed so a new process sees what this one wrote.
    virtual void shut_down() = 0;
    // Starts the executable anew (same arguments, detached). Called after shut_down().
    virtual Result<void> relaunch() = 0;

    // Creates a window and starts loading its page. Fails when the label is taken.
    virtual Result<std::shared_ptr<Window>> create_window(const WindowSpec& spec) = 0;
    // The open window with this label, or null.
    virtual std::shared_ptr<Window> window(std::string_view label) = 0;
    // Labels of the open windows, in creation order.
    virtual std::vector<std::string> window_labels() const = 0;

    // Runs `task` on the main loop, once, later; from any thread. The closure is owned by the
    // loop and destroyed on the main thread whether or not it ran (a loop that ended drops it).
    virtual void post_main(std::function<void()> task) = 0;
    virtual bool is_main_thread() const = 0;

    virtual CookieStore& cookies() = 0;

    // Runs for every web view created from now on, before its first page load, in the order added.
    virtual void add_web_view_setup(std::function<void(WebView&)> setup) = 0;
    // Receives every window's events on the main thread.
    virtual void set_window_event_handler(std::function<void(Window&, WindowEvent&)> handler) = 0;

    // The full URL of a page of the application's own scheme: "/island.html" ->
    // "orrivale://localhost/island.html". A full URL is returned unchanged.
    virtual std::string page_url(std::string_view path) const = 0;
};

} // namespace orr::platform
