// The pointer in global points, relative to the primary monitor (RandR), on a per-thread X
// connection. GDK_SCALE (an integer, default 1) divides device pixels into points.
#pragma once

#include "platform/api/pointer.h"

#include <memory>

namespace orr::platform::linux_backend {

// Fails with "Failed to create CGEvent" when the display cannot be reached, the text the
// pointer commands answer with.
std::unique_ptr<PointerSource> make_pointer_source();

} // namespace orr::platform::linux_backend
