// The privacy permissions the agent reports and probes, as the system really grants them.
//
// Each answer is asked afresh. Calls may wait on the accessibility thread, the session bus or the
// X server for a moment (well under a second each), so they are made from a worker, never from
// the GTK main thread. Nothing here is ever assumed granted: an answer that cannot be had is false.
#pragma once

#include "core/result.h"

#include <string>

namespace orr::platform {

class Permissions {
public:
    virtual ~Permissions() = default;

    // This process may read other applications' accessibility trees and send them keys. Never prompts.
    virtual bool accessibility_trusted() = 0;
    // The same, after asking the system to let it (on Linux: switching the session's
    // accessibility on, so that toolkits such as the browsers build their trees).
    virtual bool accessibility_trusted_with_prompt() = 0;

    virtual bool screen_capture_preflight() = 0;
    virtual bool screen_capture_request() = 0;
    // An image of the main display can be made.
    virtual bool main_display_image() = 0;

    // The shareable-content class of the system's screen-capture framework, looked up at run time.
    virtual bool has_shareable_content_class() = 0;
    // Asks it for the shareable content, which registers the application; nothing waits for it.
    virtual void request_shareable_content() = 0;

    // Opens the system's settings at the pane a settings URL names; the operating system's error
    // text when nothing could be started.
    virtual Result<void> open_settings(const std::string& url) = 0;
};

} // namespace orr::platform
