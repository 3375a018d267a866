// The version of an installed application, given the path the script host reported for it (a
// bundle folder on macOS, the executable on Linux).
//
// None when it cannot be found. Blocking and bounded in time; call it from a worker.
#pragma once

#include <optional>
#include <string>

namespace orr::platform {

class AppVersionSource {
public:
    virtual ~AppVersionSource() = default;
    virtual std::optional<std::string> version_of(const std::string& app_path) = 0;
};

} // namespace orr::platform
