// The X11 screen source on a real server (Xvfb): displays from RandR monitors, the display under
// the pointer, the window list, and pictures that leave a window of ours out through Composite.
#include "agent/screen_capture.h"
#include "core/log.h"
#include "platform/fake/capture_files_fake.h"
#include "platform/linux/screen_x11.h"
#include "tests/x11-agent/x11_session.h"

#include <xcb/composite.h>

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <thread>

// The tests run the source from make_screen_source against a live X server and judge its pictures
// by single pixels. A red window stands for the one to leave out and a blue one for what it
// covers, so blue at a shared point means the red window was skipped. Each test opens its own
// X11Session and checks ok() before using it. What the server paints or a window manager does in
// its own time is waited for with eventually, while redirected and frame_of ask the server about a
// window's state.
extern char** environ;

using namespace orr;
using namespace orr::platform;
using orr::testing::X11Session;

namespace {

// Same layout as rgb_at returns, 0xRRGGBB, so a pixel can be compared with these directly.
constexpr uint32_t red = 0xff0000;
constexpr uint32_t blue = 0x0000ff;

// Pixels are four bytes, blue first, and the fourth is ignored: bytes 00 00 ff xx give 0xff0000,
// which is red. Nothing checks the bounds, so x and y must lie inside the image.
uint32_t rgb_at(const Image& image, uint32_t x, uint32_t y)
{
    const uint8_t* p = image.row(y) + size_t(x) * 4;
    return uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0];
}

// A plain window filled by the server with one colour.
Window solid_window(X11Session& x, int left, int top, int width, int height, uint32_t colour)
{
    // The border width is 0, so the colour starts exactly at left, top. The colour is the window's
    // background, which the server paints without the test handling expose events.
    Window window = XCreateSimpleWindow(x.display(), x.root(), left, top, width, height, 0, 0, colour);
    XMapWindow(x.display(), window);
    // Xlib buffers requests. The screen source is not handed this connection, so the window must
    // have reached the server before the source is asked about it.
    XSync(x.display(), False);
    return window;
}

// Waits (bounded) until `ready` holds; the server paints and composites between requests.
template <typename Ready> bool eventually(Ready ready)
{
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (std::chrono::steady_clock::now() < deadline) {
        if (ready())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    // One last look, so that a condition that came true during the final sleep still counts.
    return ready();
}

// The tests expect a display's id to be the atom of its monitor's name. With False the atom is
// created if the name is unknown, so a missing monitor shows up as an id absent from the list, not
// as zero.
DisplayId atom_of(X11Session& x, const char* name)
{
    return static_cast<DisplayId>(XInternAtom(x.display(), name, False));
}

TEST(X11Screen, TheDisplayUnderThePointerIsTheOneCaptured)
{
    X11Session x;
    ASSERT_TRUE(x.ok()) << "needs an X display (run under xvfb-run)";
    // The monitors lie side by side, x 0 to 799 and 800 to 1919. Their widths differ, so the
    // logged width also tells which one was captured.
    x.add_monitor("ORR-LEFT", 0, 0, 800, 1080, true);
    x.add_monitor("ORR-RIGHT", 800, 0, 1120, 1080, false);
    auto screen = linux_backend::make_screen_source();
    DisplayId left = atom_of(x, "ORR-LEFT");
    DisplayId right = atom_of(x, "ORR-RIGHT");

    auto active = screen->active_displays(16);
    EXPECT_NE(std::find(active.begin(), active.end(), left), active.end());
    EXPECT_NE(std::find(active.begin(), active.end(), right), active.end());
    EXPECT_EQ(screen->main_display(), left) << "the primary monitor";

    fake::FakeCaptureFiles files;
    agent::AgentFlags flags;
    // The right monitor goes first: a source that took the primary one whatever the pointer did
    // would fail in the first round.
    for (auto [pointer_x, expected, width] : { std::tuple { 1500, right, 1120u }, std::tuple { 100, left, 800u } }) {
        SCOPED_TRACE(pointer_x);
        x.move_pointer(pointer_x, 500);
        // Made anew in each round, so lines logged for the previous display cannot satisfy this
        // one's checks.
        ScopedLogCapture log;
        agent::Screenshot shot = agent::capture_screenshot({ *screen, files, flags });
        EXPECT_EQ(shot.status, "captured");
        EXPECT_TRUE(log.contains("[Agent] Capturing display id=" + std::to_string(expected)));
        EXPECT_TRUE(log.contains("[Agent] Captured display: " + std::to_string(width) + "px wide"));
    }
}

TEST(X11Screen, AWindowOfOursIsLeftOutAndWhatItCoversShows)
{
    X11Session x;
    ASSERT_TRUE(x.ok());
    auto screen = linux_backend::make_screen_source();
    // Blue covers x 100 to 499 and y 100 to 399, red x 200 to 399 and y 150 to 249. So (250, 200)
    // lies in both and (120, 120) in blue alone. Red is created later and therefore stacks on top.
    Window below = solid_window(x, 100, 100, 400, 300, blue);
    Window ours = solid_window(x, 200, 150, 200, 100, red);
    DisplayId display = screen->main_display();

    // Sanity: on screen, the red window covers the blue one.
    ASSERT_TRUE(eventually([&] {
        auto plain = screen->display_image(display);
        return plain && rgb_at(*plain, 250, 200) == red;
    }));

    auto windows = screen->on_screen_windows();
    ASSERT_TRUE(windows);
    // Gives the window's index, or the list's size when it is absent. Both are checked against the
    // size first, since an absent window would make the order comparison meaningless.
    auto at = [&](Window w) { return std::find(windows->begin(), windows->end(), uint32_t(w)) - windows->begin(); };
    ASSERT_LT(at(ours), std::ptrdiff_t(windows->size()));
    ASSERT_LT(at(below), std::ptrdiff_t(windows->size()));
    EXPECT_LT(at(ours), at(below)) << "front to back";

    ImageRef composed = screen->image_from_windows(display, { uint32_t(below) });
    ASSERT_TRUE(composed) << "Composite is there on Xvfb";
    EXPECT_EQ(rgb_at(*composed, 250, 200), blue) << "under the red window, the blue one";
    EXPECT_EQ(rgb_at(*composed, 120, 120), blue);

    ImageRef under = screen->image_below_window(display, uint32_t(ours));
    ASSERT_TRUE(under);
    EXPECT_EQ(rgb_at(*under, 250, 200), blue);
    EXPECT_FALSE(screen->image_below_window(display, 0)) << "no reference, no picture";

    // The whole chain with our window as the island: the picture handed on shows blue there.
    fake::FakeCaptureFiles files;
    agent::AgentFlags flags;
    flags.island_window_id = uint32_t(ours);
    ScopedLogCapture log;
    // Keep the picture itself: the fake files record only its size.
    class Keeping final : public CaptureFiles {
    public:
        Result<std::string> new_path(std::string_view stem) override { return std::string(stem); }
        Result<void> write_png(const std::string&, ImageRef image) override
        {
            // Only the first picture is kept; a later write would not replace it.
            if (!kept)
                kept = image;
            return {};
        }
        void shrink(const std::string&, uint32_t, const std::string&) override { }
        bool exists(const std::string&) override { return false; }
        Result<std::string> read(const std::string&) override { return std::string("png"); }
        void remove(const std::string&) override { }
        ImageRef kept;
    } keeping;
    agent::Screenshot shot = agent::capture_screenshot({ *screen, keeping, flags });
    ASSERT_EQ(shot.status, "captured");
    ASSERT_TRUE(keeping.kept);
    EXPECT_EQ(rgb_at(*keeping.kept, 250, 200), blue);

    XDestroyWindow(x.display(), ours);
    XDestroyWindow(x.display(), below);
    XSync(x.display(), False);
}

// Whether `window` is redirected off-screen: only then does it have a pixmap to name.
bool redirected(Window window)
{
    // A connection of its own through xcb, because the expected failure comes back here as a
    // value. Through Xlib it would go to the error handler, which by default ends the process.
    xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
    xcb_pixmap_t pixmap = xcb_generate_id(connection);
    // The server refuses to name a pixmap for a window that is not redirected or not viewable, so
    // the answer means something only for a mapped window. The check waits for the server's
    // verdict, and null means success.
    xcb_generic_error_t* error
        = xcb_request_check(connection, xcb_composite_name_window_pixmap_checked(connection, window, pixmap));
    bool named = error == nullptr;
    std::free(error);
    xcb_disconnect(connection);
    return named;
}

// Other applications' windows are left as they are: off-screen only for the length of a picture
// that leaves windows out.
TEST(X11Screen, NoWindowIsRedirectedOutsideACapture)
{
    X11Session x;
    ASSERT_TRUE(x.ok());
    auto screen = linux_backend::make_screen_source();
    // The fixture covers x 100 to 399 and y 100 to 299, ours x 150 to 249 and y 150 to 199, so the
    // point (175, 160) read below lies in both.
    Window fixture = solid_window(x, 100, 100, 300, 200, blue);
    Window ours = solid_window(x, 150, 150, 100, 50, red);
    DisplayId display = screen->main_display();
    ASSERT_TRUE(screen->display_image(display));
    EXPECT_FALSE(redirected(fixture)) << "after start-up and a plain picture";

    ImageRef composed = screen->image_from_windows(display, { uint32_t(fixture) });
    ASSERT_TRUE(composed);
    // Without this the next check would prove little: a source that never composited would leave
    // nothing redirected either.
    EXPECT_EQ(rgb_at(*composed, 175, 160), blue) << "the picture still leaves our window out";
    EXPECT_FALSE(redirected(fixture)) << "after the picture";

    XDestroyWindow(x.display(), ours);
    XDestroyWindow(x.display(), fixture);
    XSync(x.display(), False);
}

// Starts openbox on the test's display and stops it again by its process id.
class WindowManager {
public:
    WindowManager()
    {
        const char* argv[] = { "openbox", "--sm-disable", nullptr };
        // The call returns an error number, not -1, and may leave the pid unspecified on failure,
        // hence the reset. Success says only that the process started, not that it manages windows
        // yet.
        if (posix_spawnp(&m_pid, "openbox", nullptr, nullptr, const_cast<char**>(argv), environ) != 0)
            m_pid = -1;
    }
    ~WindowManager()
    {
        // The guard matters: kill with a pid of -1 would signal every process the user may signal.
        if (m_pid > 0) {
            kill(m_pid, SIGTERM);
            // Reaps the child and blocks until it has gone, so no window manager lingers on the
            // display for a later test.
            waitpid(m_pid, nullptr, 0);
        }
    }
    bool running() const { return m_pid > 0; }

private:
    pid_t m_pid = -1;
};

// Climbs from the client to the ancestor directly below the root. A window nobody has reparented
// is its own answer, which is how the test tells that framing has not happened yet.
Window frame_of(X11Session& x, Window client)
{
    Window root = 0, parent = client, *children = nullptr;
    unsigned count = 0;
    Window current = client;
    while (XQueryTree(x.display(), current, &root, &parent, &children, &count)) {
        // The child list is not used, but Xlib allocates it for the caller on every step.
        if (children)
            XFree(children);
        if (parent == root || parent == 0)
            return current;
        current = parent;
    }
    return client;
}

TEST(X11Screen, UnderAWindowManagerTheClientIsListedAndItsFrameLeftOutWithIt)
{
    X11Session x;
    ASSERT_TRUE(x.ok());
    // Declared after the session, so it is destroyed first and openbox stops while the session
    // still exists.
    WindowManager openbox;
    ASSERT_TRUE(openbox.running()) << "openbox is installed by scripts/install-deps.sh";
    auto screen = linux_backend::make_screen_source();
    Window below = solid_window(x, 100, 100, 600, 500, blue);
    Window ours = solid_window(x, 200, 200, 300, 200, red);
    // The sync in solid_window covers only the server; openbox is another client and reparents the
    // window when it gets to it.
    ASSERT_TRUE(eventually([&] { return frame_of(x, ours) != ours; })) << "openbox frames the window";
    Window frame = frame_of(x, ours);
    XWindowAttributes attributes;
    ASSERT_TRUE(eventually(
        [&] { return XGetWindowAttributes(x.display(), frame, &attributes) && attributes.map_state == IsViewable; }));

    auto windows = screen->on_screen_windows();
    ASSERT_TRUE(windows);
    EXPECT_NE(std::find(windows->begin(), windows->end(), uint32_t(ours)), windows->end()) << "the client window";
    EXPECT_EQ(std::find(windows->begin(), windows->end(), uint32_t(frame)), windows->end()) << "not its frame";

    DisplayId display = screen->main_display();
    std::vector<uint32_t> others;
    for (uint32_t w : *windows)
        if (w != uint32_t(ours))
            others.push_back(w);
    // The frame's title bar sits above the client's top edge; it goes with the window.
    int frame_x = 0, frame_y = 0;
    Window child;
    // The window manager decides where the frame goes, so its origin is asked for in root
    // coordinates.
    XTranslateCoordinates(x.display(), frame, x.root(), 0, 0, &frame_x, &frame_y, &child);
    // The first point is in the title bar, the second in the client area, and blue must show at
    // both. It is retried because the blue window is framed and painted in its own time too.
    ASSERT_TRUE(eventually([&] {
        auto composed = screen->image_from_windows(display, others);
        return composed && rgb_at(*composed, frame_x + 5, frame_y + 3) == blue && rgb_at(*composed, 300, 300) == blue;
    })) << "frame and client are both gone from the picture";

    XDestroyWindow(x.display(), ours);
    XDestroyWindow(x.display(), below);
    XSync(x.display(), False);
}

} // namespace
