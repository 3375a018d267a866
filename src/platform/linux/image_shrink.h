// Shrinking a picture so that its longer side fits a limit, the aspect ratio kept.
//
// Each target pixel is the area-weighted mean of the source pixels it covers (a box filter
// with fractional edges), so thin lines and text fade evenly instead of vanishing or aliasing.
// Never enlarges. Pure functions; safe from any thread.
#pragma once

#include "platform/api/screen.h"

#include <cstdint>

namespace orr::platform::linux_backend {

struct PixelSize {
    uint32_t width = 0;
    uint32_t height = 0;
    bool operator==(const PixelSize&) const = default;
};

// The size of `size` shrunk to fit `limit` on its longer side (rounded, at least 1 pixel);
// `size` itself when it fits already or the limit is 0.
PixelSize fitted_size(PixelSize size, uint32_t limit);

// `image` resampled to `size`, which must not be larger than the image on either side.
Image shrink_image(const Image& image, PixelSize size);

} // namespace orr::platform::linux_backend
