// The cursor companion on a real X server (Xvfb): the GTK back-end builds it as an
// override-redirect window over the whole screen, with an empty input shape, stacked above a
// window that was there first, and a click at its place reaches that window.
#include "tests/x11-context/desktop_session.h"

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/extensions/shape.h>
#include <X11/keysym.h>

#include <unistd.h>

#include <chrono>
#include <string>

namespace {

bool wait_for_event(Display* display, Window window, int type, XEvent& event)
{
    for (int i = 0; i < 200; ++i) {
        if (XCheckTypedWindowEvent(display, window, type, &event))
            return true;
        usleep(10'000);
    }
    return false;
}

} // namespace

TEST(CompanionWindow, AnOverrideRedirectOverlayAboveAWindowThatItsClicksPassThroughTo)
{
    Display* display = XOpenDisplay(nullptr);
    ASSERT_NE(display, nullptr) << "needs an X display (run under xvfb-run)";
    Window root = DefaultRootWindow(display);
    // A window manager runs, as on a desktop: it hands focus to the windows it manages, never to
    // an override-redirect one.
    ASSERT_TRUE(orr::testing::ensure_window_manager());

    // The fixture: an ordinary window, there before the companion.
    XSetWindowAttributes attributes {};
    attributes.event_mask = ButtonPressMask | StructureNotifyMask;
    attributes.override_redirect = True; // placed exactly where asked, with or without a window manager
    Window fixture = XCreateWindow(display, root, 100, 100, 300, 300, 0, CopyFromParent, InputOutput, CopyFromParent,
        CWEventMask | CWOverrideRedirect, &attributes);
    XMapWindow(display, fixture);
    XEvent event;
    ASSERT_TRUE(wait_for_event(display, fixture, MapNotify, event));

    // Xvfb has no compositing manager; the guard is the companion's own test's business.
    orr::testing::Program shell({ ORR_COMPANION_SHELL }, { "ORRIVALE_ALLOW_WITHOUT_COMPOSITOR=1" }, true);
    auto number = shell.wait_for_line_starting("RESULT companion ", std::chrono::seconds(60));
    ASSERT_TRUE(number.has_value()) << "the shell reported no companion";
    ASSERT_FALSE(number->starts_with("error")) << *number;
    Window companion = std::stoul(*number);
    ASSERT_NE(companion, 0u);
    XSync(display, False);

    XWindowAttributes seen {};
    // Mapping an override-redirect window needs no window manager, but it still takes a moment.
    for (int i = 0; i < 200; ++i) {
        ASSERT_TRUE(XGetWindowAttributes(display, companion, &seen));
        if (seen.map_state == IsViewable)
            break;
        usleep(10'000);
    }
    EXPECT_TRUE(seen.override_redirect);
    EXPECT_EQ(seen.map_state, IsViewable);
    EXPECT_EQ(seen.x, 0);
    EXPECT_EQ(seen.y, 0);
    EXPECT_EQ(seen.width, DisplayWidth(display, DefaultScreen(display)));
    EXPECT_EQ(seen.height, DisplayHeight(display, DefaultScreen(display)));

    int shape_event = 0, shape_error = 0;
    ASSERT_TRUE(XShapeQueryExtension(display, &shape_event, &shape_error));
    int count = -1, ordering = 0;
    XRectangle* input = XShapeGetRectangles(display, companion, ShapeInput, &count, &ordering);
    EXPECT_EQ(count, 0) << "the input shape holds no rectangle: no click lands on the companion";
    if (input)
        XFree(input);

    // Stacking: the root's children run bottom to top.
    Window parent_return, root_return;
    Window* children = nullptr;
    unsigned int n = 0;
    ASSERT_TRUE(XQueryTree(display, root, &root_return, &parent_return, &children, &n));
    int fixture_at = -1, companion_at = -1;
    for (unsigned int i = 0; i < n; ++i) {
        if (children[i] == fixture)
            fixture_at = int(i);
        if (children[i] == companion)
            companion_at = int(i);
    }
    if (children)
        XFree(children);
    ASSERT_GE(fixture_at, 0);
    ASSERT_GE(companion_at, 0) << "the companion is a child of the root itself";
    EXPECT_GT(companion_at, fixture_at);

    // A click where both are reaches the fixture.
    XWarpPointer(display, None, root, 0, 0, 0, 0, 250, 250);
    XTestFakeButtonEvent(display, 1, True, CurrentTime);
    XTestFakeButtonEvent(display, 1, False, CurrentTime);
    XSync(display, False);
    ASSERT_TRUE(wait_for_event(display, fixture, ButtonPress, event));
    EXPECT_EQ(event.xbutton.x, 150);
    EXPECT_EQ(event.xbutton.y, 150);

    // Asked for the keyboard (as its page does for a text field), the companion takes it: typed
    // text reaches its page, and clicks still pass through.
    Window focus_before = 0;
    int revert = 0;
    XGetInputFocus(display, &focus_before, &revert);
    EXPECT_NE(focus_before, companion) << "not focused when shown";
    shell.send("focus");
    auto focused = shell.wait_for_line_starting("RESULT focus ");
    ASSERT_EQ(focused.value_or("none"), "ok");
    Window focus_now = 0;
    for (int i = 0; i < 200 && focus_now != companion; ++i) {
        XGetInputFocus(display, &focus_now, &revert);
        if (focus_now != companion)
            usleep(10'000);
    }
    ASSERT_EQ(focus_now, companion);
    // The page then puts the caret in its field (again while it is still loading).
    std::string field;
    for (int i = 0; i < 100 && field != "\"field\""; ++i) {
        shell.send("field");
        field = shell.wait_for_line_starting("RESULT field ").value_or("none");
        if (field != "\"field\"")
            usleep(20'000);
    }
    ASSERT_EQ(field, "\"field\"") << "the page has loaded and its field holds the caret";
    for (KeySym key : { XK_o, XK_k }) {
        KeyCode code = XKeysymToKeycode(display, key);
        XTestFakeKeyEvent(display, code, True, CurrentTime);
        XTestFakeKeyEvent(display, code, False, CurrentTime);
    }
    XSync(display, False);
    std::string value;
    for (int i = 0; i < 100 && value != "\"ok\""; ++i) {
        shell.send("value");
        value = shell.wait_for_line_starting("RESULT value ").value_or("");
        if (value != "\"ok\"")
            usleep(20'000);
    }
    EXPECT_EQ(value, "\"ok\"") << "the typed text is in the companion's field";

    XTestFakeButtonEvent(display, 1, True, CurrentTime);
    XTestFakeButtonEvent(display, 1, False, CurrentTime);
    XSync(display, False);
    EXPECT_TRUE(wait_for_event(display, fixture, ButtonPress, event)) << "a click still passes through";

    XDestroyWindow(display, fixture);
    XCloseDisplay(display);
}
