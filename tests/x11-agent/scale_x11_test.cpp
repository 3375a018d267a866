// One scale factor for the whole agent: with the desktop's XSettings asking for scale 2 (no
// GDK_SCALE), GTK's scale is the one the pointer, the input tap and element frames divide by, so
// a click at device pixel (1800, 1000) is the point (900, 500) that a page of 960 x 540 points
// and a located target use.
// These first: the X11 headers define None and friends.
#include <gtest/gtest.h>

#include "platform/linux/gtk_app.h"

#include "platform/linux/geometry_x11.h"
#include "platform/linux/input_tap_x11.h"
#include "platform/linux/pointer_x11.h"
#include "x11_session.h"

#include <gdk/gdk.h>
#include <gtk/gtk.h>

#include <X11/Xatom.h>

#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <thread>

using namespace orr;
using namespace std::chrono_literals;
using orr::testing::X11Session;

namespace {

void put32(std::string& out, uint32_t value)
{
    out.append(reinterpret_cast<const char*>(&value), 4);
}

// An XSettings manager for screen 0 that holds one integer setting.
Window serve_xsettings(X11Session& x, const std::string& name, int32_t value)
{
    std::string data;
    data.push_back(ImageByteOrder(x.display()) == LSBFirst ? 0 : 1); // written in our own order
    data.append(3, '\0');
    put32(data, 1); // serial
    put32(data, 1); // settings
    data.push_back(0); // an integer
    data.push_back(0);
    uint16_t length = static_cast<uint16_t>(name.size());
    data.append(reinterpret_cast<const char*>(&length), 2);
    data += name;
    data.append((4 - name.size() % 4) % 4, '\0');
    put32(data, 0); // last change
    put32(data, static_cast<uint32_t>(value));

    Window owner = XCreateSimpleWindow(x.display(), x.root(), 0, 0, 1, 1, 0, 0, 0);
    Atom settings = XInternAtom(x.display(), "_XSETTINGS_SETTINGS", False);
    XChangeProperty(x.display(), owner, settings, settings, 8, PropModeReplace,
        reinterpret_cast<const unsigned char*>(data.data()), static_cast<int>(data.size()));
    XSetSelectionOwner(x.display(), XInternAtom(x.display(), "_XSETTINGS_S0", False), owner, CurrentTime);
    XSync(x.display(), False);
    return owner;
}

} // namespace

TEST(DeviceScale, TheDesktopsScaleIsTheOneEveryPartUses)
{
    X11Session x;
    ASSERT_TRUE(x.ok()) << "needs an X display (run under xvfb-run)";
    Window manager = serve_xsettings(x, "Gdk/WindowScalingFactor", 2);
    ::unsetenv("GDK_SCALE");
    ASSERT_TRUE(gtk_init_check(nullptr, nullptr));
    platform::linux_gtk::follow_gdk_scale();
    GdkMonitor* monitor = gdk_display_get_monitor(gdk_display_get_default(), 0);
    ASSERT_EQ(gdk_monitor_get_scale_factor(monitor), 2) << "GDK read the desktop's setting";
    EXPECT_EQ(platform::linux_backend::device_scale(), 2.0);

    // The pointer and element frames.
    x.move_pointer(1800, 1000);
    auto pointer = platform::linux_backend::make_pointer_source()->position();
    ASSERT_TRUE(pointer.is_ok());
    EXPECT_EQ(pointer.value().x, 900);
    EXPECT_EQ(pointer.value().y, 500);
    auto geometry = platform::linux_backend::current_screen_geometry();
    EXPECT_EQ(geometry.x_points(1800), 900);
    EXPECT_EQ(geometry.length_points(200), 100);

    // A click the tap sees.
    std::mutex mutex;
    std::condition_variable changed;
    std::optional<platform::Point> clicked;
    auto tap = platform::linux_backend::make_input_tap_source()
                   ->create([&](const platform::TapEvent& event) {
                       if (event.type != platform::tap_event::left_mouse_down)
                           return;
                       std::lock_guard lock(mutex);
                       clicked = event.location;
                       changed.notify_all();
                   })
                   .release_value();
    std::jthread serving([&](std::stop_token stop) { tap->run(stop); });
    for (int i = 0; i < 100; ++i) {
        XTestFakeButtonEvent(x.display(), 1, True, CurrentTime);
        XTestFakeButtonEvent(x.display(), 1, False, CurrentTime);
        XSync(x.display(), False);
        std::unique_lock lock(mutex);
        if (changed.wait_for(lock, 50ms, [&] { return clicked.has_value(); }))
            break;
    }
    ASSERT_TRUE(clicked);
    EXPECT_EQ(clicked->x, 900);
    EXPECT_EQ(clicked->y, 500);

    serving.request_stop();
    serving.join();
    platform::linux_backend::publish_device_scale(0); // the other tests of this program: GDK_SCALE
    XDestroyWindow(x.display(), manager);
    XSync(x.display(), False);
}
