// Plain records shared by the platform interfaces: no behaviour, no platform headers.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace orr::platform {

// Logical pixels, origin at the top-left of the primary display.
struct Point {
    double x = 0;
    double y = 0;
    bool operator==(const Point&) const = default;
};

struct Size {
    double width = 0;
    double height = 0;
    bool operator==(const Size&) const = default;
};

using HeaderList = std::vector<std::pair<std::string, std::string>>;

} // namespace orr::platform
