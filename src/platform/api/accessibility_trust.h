// Whether this process may drive other applications: post key strokes into them and read their
// accessibility trees.
//
// Answered from what the system really offers (on X11: the XTEST extension and a reachable
// AT-SPI bus), never assumed. Each call asks afresh and is bounded in time (well under a second);
// callable from any thread except the GTK main thread.
#pragma once

namespace orr::platform {

class AccessibilityTrust {
public:
    virtual ~AccessibilityTrust() = default;
    virtual bool is_process_trusted() = 0;
};

} // namespace orr::platform
