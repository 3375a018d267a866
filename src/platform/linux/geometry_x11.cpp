#include "platform/linux/geometry_x11.h"

#include "platform/linux/modifiers_x11_display.h"

#include <X11/extensions/Xrandr.h>

#include <atomic>
#include <cstdlib>

namespace orr::platform::linux_backend {

PixelOrigin primary_monitor_origin(Display* display)
{
    int count = 0;
    XRRMonitorInfo* monitors = XRRGetMonitors(display, DefaultRootWindow(display), True, &count);
    PixelOrigin origin;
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

namespace {

std::atomic<int> g_published_scale { 0 };

} // namespace

void publish_device_scale(int scale)
{
    g_published_scale.store(scale >= 1 ? scale : 0);
}

double device_scale()
{
    if (int published = g_published_scale.load(); published >= 1)
        return published;
    const char* value = std::getenv("GDK_SCALE");
    if (!value)
        return 1;
    int scale = std::atoi(value);
    return scale >= 1 ? scale : 1;
}

ScreenGeometry current_screen_geometry()
{
    ScreenGeometry geometry;
    geometry.scale = device_scale();
    if (Display* display = thread_display())
        geometry.origin = primary_monitor_origin(display);
    return geometry;
}

} // namespace orr::platform::linux_backend
