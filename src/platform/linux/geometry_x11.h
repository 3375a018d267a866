// Global points on X11: root-window pixels measured from the primary monitor's top-left corner,
// divided by the device scale: the one GDK reports for the monitor (GDK_SCALE, or the desktop's
// XSettings Gdk/WindowScalingFactor), as the GTK application publishes it; in a process without
// one, GDK_SCALE (an integer, default 1).
//
// Pointer positions, accessibility frames and window positions all convert through here.
// Safe from any thread: the monitor layout is read on the calling thread's own connection.
#pragma once

#include <X11/Xlib.h>

namespace orr::platform::linux_backend {

struct PixelOrigin {
    int x = 0;
    int y = 0;
};

// The top-left corner of the primary monitor in root pixels; the first monitor when none is
// marked primary, the root's corner when RandR lists none.
PixelOrigin primary_monitor_origin(Display* display);

double device_scale();
// Called by the GTK application with GDK's scale factor, at start and whenever it changes; any
// thread may read it through device_scale() at once.
void publish_device_scale(int scale);

// The conversion for one moment's monitor layout.
struct ScreenGeometry {
    PixelOrigin origin;
    double scale = 1;

    double x_points(double root_x) const { return (root_x - origin.x) / scale; }
    double y_points(double root_y) const { return (root_y - origin.y) / scale; }
    double length_points(double pixels) const { return pixels / scale; }
};

// The current layout; the identity when no display can be reached.
ScreenGeometry current_screen_geometry();

} // namespace orr::platform::linux_backend
