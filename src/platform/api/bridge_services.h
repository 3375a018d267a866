// Platform services that the pages' plugin commands need beyond windows and web views: the
// folder picker, the system's default URL handler, and the window chrome a page may ask about
// (scale factor, dragging, theme).
//
// Thread: main thread only, like the windows they act on. The folder picker and the opener answer
// later, on the main thread; the others answer at once. The opener starts the desktop's default
// handler for a URL and never a program the caller names; starting it can take long (D-Bus
// activation, spawning), so it never holds up the main loop.
#pragma once

#include "core/result.h"
#include "platform/api/native_window.h"
#include "platform/api/window.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace orr::platform {

struct FolderPickerOptions {
    std::string title;
    std::optional<std::string> default_path;
};

class BridgeServices {
public:
    virtual ~BridgeServices() = default;

    // Device pixels per logical pixel of the window's monitor.
    virtual Result<double> scale_factor(Window& window) = 0;
    // Starts a window move that follows the pointer, as a drag on a title bar would.
    virtual Result<void> start_dragging(Window& window) = 0;
    // Every attached monitor, in the system's order; empty when it lists none.
    virtual std::vector<MonitorInfo> monitors() = 0;
    // "light", "dark", or none to follow the system.
    virtual Result<void> set_theme(Window& window, std::optional<std::string> theme) = 0;

    // A folder chosen by the user, or none when the dialog was cancelled.
    virtual void pick_folder(
        Window& parent, FolderPickerOptions options, std::function<void(Result<std::optional<std::string>>)> done)
        = 0;

    // Hands `url` to the desktop's default handler for its scheme; `done` gets the launch's
    // outcome (its error text when there is no handler or it failed to start).
    virtual void open_url(const std::string& url, std::function<void(Result<void>)> done) = 0;
};

} // namespace orr::platform
