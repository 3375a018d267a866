// Pictures of the screen for the agent's screenshots.
//
// The primitives keep the shape of the calls the capture logic is written against: the display
// under a point, the main and the active displays, a display's picture, the on-screen window
// list, and pictures composed from a list of windows or from the windows below one window. So
// the choice between them (which windows to leave out, what to try next) stays above this
// layer. A display is a monitor, named by a non-zero id; windows are named by their window
// numbers (on X11 the client window's XID, never a window manager's frame around it).
//
// Every member may block (server round trips, copying a screen of pixels) and is safe from any
// thread; callers run them on the blocking pool, never on the main thread.
#pragma once

#include "platform/api/types.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace orr::platform {

using DisplayId = uint32_t;
using WindowNumber = uint32_t;

// An opaque picture: rows top to bottom, four bytes a pixel (blue, green, red, then one byte
// that carries nothing), no padding between rows.
struct Image {
    uint32_t width = 0;
    uint32_t height = 0;
    std::vector<uint8_t> bgrx;

    Image() = default;
    Image(uint32_t w, uint32_t h)
        : width(w)
        , height(h)
        , bgrx(size_t(w) * h * 4, 0)
    {
    }
    uint8_t* row(uint32_t y) { return bgrx.data() + size_t(y) * width * 4; }
    const uint8_t* row(uint32_t y) const { return bgrx.data() + size_t(y) * width * 4; }
};

// Null stands for "no image", as the system's calls answer when they cannot make one.
using ImageRef = std::shared_ptr<const Image>;

class ScreenSource {
public:
    virtual ~ScreenSource() = default;

    // Whether the system lets this process read the screen; asks nothing of the user.
    virtual bool preflight_access() = 0;
    // Asks the user for that permission where the system has such a request; the answer is not
    // awaited.
    virtual void request_access() = 0;

    // Where the pointer is, in this source's global coordinates (only displays_with_point reads
    // them); none when it cannot be asked.
    virtual std::optional<Point> pointer_location() = 0;
    // The displays that contain `where`, at most `max`, in the system's order.
    virtual std::vector<DisplayId> displays_with_point(Point where, std::size_t max) = 0;
    // The display the system names main (the primary monitor, else the first one).
    virtual DisplayId main_display() = 0;
    // The active displays, at most `max`; empty when the system reports none.
    virtual std::vector<DisplayId> active_displays(std::size_t max) = 0;

    // Everything shown on the display.
    virtual ImageRef display_image(DisplayId display) = 0;
    // The windows on screen, front to back, without desktop elements; none when the list
    // cannot be had.
    virtual std::optional<std::vector<WindowNumber>> on_screen_windows() = 0;
    // The display's area showing only `windows`, as they are stacked; null when the system
    // cannot compose windows.
    virtual ImageRef image_from_windows(DisplayId display, const std::vector<WindowNumber>& windows) = 0;
    // The display's area showing only the on-screen windows below `reference` (desktop
    // elements excluded); null when the reference is not on screen or windows cannot be
    // composed.
    virtual ImageRef image_below_window(DisplayId display, WindowNumber reference) = 0;
};

} // namespace orr::platform
