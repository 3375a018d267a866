// Brings a page back when its web process ends under a living window (a crash, the engine's
// memory limit): the window reloads its page and the log says why. A page that takes its process
// down again within `page_reload_interval` of its last reload is left as it is, so a page that
// crashes at once does not loop.
#pragma once

#include "core/clock.h"
#include "platform/api/app.h"

#include <chrono>

namespace orr::shell {

inline constexpr std::chrono::seconds page_reload_interval { 10 };

// Watches every web view the application creates from now on. Main thread, before any window.
void install_page_recovery(platform::App& app, Clock& clock);

} // namespace orr::shell
