#include "platform/linux/pointer_x11.h"

#include "platform/linux/modifiers_x11_display.h"

#include <X11/extensions/Xrandr.h>

#include <cstdlib>

namespace orr::platform::linux_backend {
namespace {

constexpr const char* unreachable_text = "Failed to create CGEvent";

struct Origin {
    int x = 0;
    int y = 0;
};

// The top-left corner of the primary monitor in root-window pixels; the first monitor when
// none is marked primary, the root's corner when RandR has none.
Origin primary_origin(Display* display)
{
    int count = 0;
    XRRMonitorInfo* monitors = XRRGetMonitors(display, DefaultRootWindow(display), True, &count);
    Origin origin;
    if (monitors && count > 0) {
        const XRRMonitorInfo* chosen = &monitors[0];
        for (int i = 0; i < count; ++i) {
            if (monitors[i].primary) {
                chosen = &monitors[i];
                break;
            }
        }
        origin = { chosen->x, chosen->y };
    }
    if (monitors)
        XRRFreeMonitors(monitors);
    return origin;
}

double device_scale()
{
    const char* value = std::getenv("GDK_SCALE");
    if (!value)
        return 1;
    int scale = std::atoi(value);
    return scale >= 1 ? scale : 1;
}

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
        if (!XQueryPointer(display, DefaultRootWindow(display), &root_return, &child_return, &root_x, &root_y,
                &win_x, &win_y, &state))
            return Error(unreachable_text);
        Origin origin = primary_origin(display);
        double scale = device_scale();
        return Point { (root_x - origin.x) / scale, (root_y - origin.y) / scale };
    }

    Result<void> warp(Point where) override
    {
        Display* display = thread_display();
        if (!display)
            return Error(unreachable_text);
        Origin origin = primary_origin(display);
        double scale = device_scale();
        XWarpPointer(display, None, DefaultRootWindow(display), 0, 0, 0, 0,
            static_cast<int>(where.x * scale) + origin.x, static_cast<int>(where.y * scale) + origin.y);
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
