// A test's own X connection: XTest key presses and pointer moves, RandR monitor layouts.
#pragma once

// GoogleTest first: Xlib defines macros (None, Bool, Status) that clash with its names.
#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/extensions/Xrandr.h>
#include <X11/keysym.h>

#include <string>
#include <vector>

namespace orr::testing {

// Drives the X server for a test over its own connection and undoes held keys and added monitors
// when destroyed. Each call that changes server state ends in XSync, so the server has processed
// the request before the test looks at the result through another connection. Pressed keys and
// monitor names are recorded for that cleanup; lock state is not, so a caller restores it.
class X11Session {
public:
    X11Session()
        : m_display(XOpenDisplay(nullptr))
    {
    }
    ~X11Session()
    {
        // A failed XOpenDisplay leaves null, and root() and the Xlib calls below need a real
        // display.
        if (!m_display)
            return;
        release_all();
        for (Atom name : m_monitors)
            XRRDeleteMonitor(m_display, root(), name);
        XSync(m_display, False);
        XCloseDisplay(m_display);
    }

    bool ok() const { return m_display != nullptr; }
    Display* display() const { return m_display; }
    Window root() const { return DefaultRootWindow(m_display); }

    void press(KeySym sym)
    {
        KeyCode code = XKeysymToKeycode(m_display, sym);
        // A failed assertion leaves only this function: nothing is pressed or recorded, and the
        // caller carries on.
        ASSERT_NE(code, 0) << "no key for keysym " << sym;
        XTestFakeKeyEvent(m_display, code, True, CurrentTime);
        XSync(m_display, False);
        m_held.push_back(sym);
    }
    void release(KeySym sym)
    {
        KeyCode code = XKeysymToKeycode(m_display, sym);
        XTestFakeKeyEvent(m_display, code, False, CurrentTime);
        XSync(m_display, False);
        std::erase(m_held, sym);
    }
    void tap(KeySym sym)
    {
        press(sym);
        release(sym);
    }
    void release_all()
    {
        // Iterates over a copy because release() erases from m_held; the last key pressed goes up
        // first.
        auto held = m_held;
        for (auto it = held.rbegin(); it != held.rend(); ++it)
            release(*it);
    }

    // Whether the Num_Lock modifier is locked on.
    bool num_lock_on()
    {
        Window r, c;
        int rx, ry, wx, wy;
        unsigned state = 0;
        XQueryPointer(m_display, root(), &r, &c, &rx, &ry, &wx, &wy, &state);
        // Takes Num Lock to be on Mod2; any nonzero mask result becomes true.
        return state & Mod2Mask;
    }
    void set_num_lock(bool on)
    {
        // A tap toggles the lock, so it is sent only when the state differs.
        if (num_lock_on() != on)
            tap(XK_Num_Lock);
    }

    void move_pointer(int root_x, int root_y)
    {
        XWarpPointer(m_display, None, root(), 0, 0, 0, 0, root_x, root_y);
        XSync(m_display, False);
    }

    // Adds a RandR monitor (removed again when the session ends).
    void add_monitor(const char* name, int x, int y, int width, int height, bool primary)
    {
        XRRMonitorInfo* info = XRRAllocateMonitor(m_display, 0);
        info->name = XInternAtom(m_display, name, False);
        info->primary = primary;
        info->automatic = False;
        info->x = x;
        info->y = y;
        info->width = width;
        info->height = height;
        // Physical size in millimetres: 960 pixels become 240 mm, roughly 100 dpi.
        info->mwidth = width / 4;
        info->mheight = height / 4;
        XRRSetMonitor(m_display, root(), info);
        // The name is saved before info is freed.
        m_monitors.push_back(info->name);
        XRRFreeMonitors(info);
        XSync(m_display, False);
    }

private:
    Display* m_display;
    std::vector<KeySym> m_held;
    std::vector<Atom> m_monitors;
};

} // namespace orr::testing
