/*
 * Reads and moves the pointer, converting between X root pixels and points measured from the
 * primary monitor's corner. Both directions use the calling thread's connection and the same
 * origin and scale, so a position that was read can be handed back to warp.
 */
#include "platform/linux/pointer_x11.h"

#include "platform/linux/geometry_x11.h"
#include "platform/linux/modifiers_x11_display.h"

namespace orr::platform::linux_backend {
namespace {

constexpr const char* unreachable_text = "Failed to create CGEvent";

class X11PointerSource final : public PointerSource {
public:
    Result<Point> position() override
    {
        Display* display = thread_display();
        if (!display)
            return Error(unreachable_text);
        Window root_return, child_return;
        int root_x, root_y, win_x, win_y;
        unsigned state = 0;
        if (!XQueryPointer(display, DefaultRootWindow(display), &root_return, &child_return, &root_x, &root_y, &win_x,
                &win_y, &state))
            return Error(unreachable_text);
        PixelOrigin origin = primary_monitor_origin(display);
        double scale = device_scale();
        // With the monitor at x 1920 and scale 2, root x 2920 becomes (2920 - 1920) / 2 = 500;
        // warp turns 500 back into 2920.
        return Point { (root_x - origin.x) / scale, (root_y - origin.y) / scale };
    }

    Result<void> warp(Point where) override
    {
        Display* display = thread_display();
        if (!display)
            return Error(unreachable_text);
        PixelOrigin origin = primary_monitor_origin(display);
        double scale = device_scale();
        XWarpPointer(display, None, DefaultRootWindow(display), 0, 0, 0, 0,
            static_cast<int>(where.x * scale) + origin.x, static_cast<int>(where.y * scale) + origin.y);
        // Xlib only queues the warp, and no reply is awaited; without the flush the pointer could
        // stay put until a later request.
        XFlush(display);
        return {};
    }
};

} // namespace

std::unique_ptr<PointerSource> make_pointer_source()
{
    return std::make_unique<X11PointerSource>();
}

} // namespace orr::platform::linux_backend
