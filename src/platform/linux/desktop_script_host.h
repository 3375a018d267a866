// The script host of the Linux desktop: answers each of the agent's scripts from the X session
// and AT-SPI, in the shape `osascript` would print it.
//
// The frontmost application is the window named by _NET_ACTIVE_WINDOW (or the input focus's
// top-level without one), its process from _NET_WM_PID, its name from the desktop entry that
// matches its WM_CLASS (desktop_entries.h), else the class itself, else the process name. For the
// known browsers (app_catalog.h) the active page's address, title and text come through AT-SPI,
// within a time budget. Every value is printed on one line: line feeds, carriage returns and tabs
// in it become blanks, so a page title can never shift the lines after it. The application path
// is the process's executable; the running applications are the distinct names of the window
// manager's client list, in its order.
//
// The open kinds run the front browser's own command line through the process runner (argv only):
// `firefox --new-tab URL`, `chromium URL` and alike; a launcher that is still running after a few
// seconds has become the browser itself, which shows the link, and counts as done.
//
// Any thread but the GTK main thread; the X and AT-SPI reads run on the accessibility thread.
#pragma once

#include "platform/api/process.h"
#include "platform/api/script_host.h"
#include "platform/linux/desktop_entries.h"

#include <chrono>
#include <memory>

namespace orr::platform::linux_backend {

struct DesktopHostLimits {
    // The page reads (address and text) of one request.
    std::chrono::milliseconds page_budget { 1500 };
    // How long a browser's launcher may take to hand a link over.
    std::chrono::milliseconds launcher_wait { 5000 };
};

std::unique_ptr<ScriptHost> make_desktop_script_host(
    DesktopCatalog& catalog, ProcessRunner& processes, DesktopHostLimits limits = {});

// A value as the host prints it: line feeds, carriage returns and tabs become blanks.
std::string one_line(std::string_view value);

} // namespace orr::platform::linux_backend
