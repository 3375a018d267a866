// The pointer: where it is, and moving it.
//
// Positions are global points with the origin at the top-left corner of the primary monitor and
// y growing downwards, so a monitor left of the primary one gives negative x. Any thread; each
// call is one or two system queries.
#pragma once

#include "core/result.h"
#include "platform/api/types.h"

namespace orr::platform {

class PointerSource {
public:
    virtual ~PointerSource() = default;
    virtual Result<Point> position() = 0;
    // Moves the pointer to `where` (same coordinates as position()).
    virtual Result<void> warp(Point where) = 0;
};

} // namespace orr::platform
