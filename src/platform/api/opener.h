// Showing a file to the user in the desktop's file manager.
//
// reveal opens a file-manager window with `path` selected (on Linux the FileManager1 D-Bus
// service, and the folder holding it through `xdg-open` when no file manager answers). `done` is
// called once, on an unspecified thread, with the outcome: an error only when nothing could be
// started, carrying the system's text. Never blocks the caller.
#pragma once

#include "core/result.h"

#include <functional>
#include <string>

namespace orr::platform {

class Opener {
public:
    virtual ~Opener() = default;
    virtual void reveal(const std::string& path, std::function<void(Result<void>)> done) = 0;
};

} // namespace orr::platform
