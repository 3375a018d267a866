// Times one summon from outside the product: presses Super+Shift+Space through XTEST and waits
// until a window titled NAME is mapped (its own MapNotify, or its window manager frame's).
// Prints {"map_ms": N} (N < 0 when no such window was mapped within 10 s).
//
//   bench_summon_probe [NAME]        default NAME: "Orrivale Agent"
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/select.h>
#include <time.h>

#include "../x11_probe.h"

// The window itself or, for a window manager's frame, one of its children.
static int shows(Display* display, Window window, const char* name)
{
    if (window_titled(display, window, name))
        return 1;
    Window root, parent, *children = NULL;
    unsigned int count = 0;
    int found = 0;
    if (XQueryTree(display, window, &root, &parent, &children, &count)) {
        for (unsigned int i = 0; i < count && !found; ++i)
            found = window_titled(display, children[i], name);
        if (children)
            XFree(children);
    }
    return found;
}

static void key(Display* display, KeySym symbol, Bool down)
{
    XTestFakeKeyEvent(display, XKeysymToKeycode(display, symbol), down, CurrentTime);
}

int main(int argc, char** argv)
{
    const char* name = argc > 1 ? argv[1] : "Orrivale Agent";
    Display* display = XOpenDisplay(NULL);
    if (!display) {
        fprintf(stderr, "no display\n");
        return 1;
    }
    XSetErrorHandler(ignore_errors);
    Window root = DefaultRootWindow(display);
    XSelectInput(display, root, SubstructureNotifyMask);
    XSync(display, False);

    double start = now_ms();
    key(display, XK_Super_L, True);
    key(display, XK_Shift_L, True);
    key(display, XK_space, True);
    key(display, XK_space, False);
    key(display, XK_Shift_L, False);
    key(display, XK_Super_L, False);
    XFlush(display);

    double mapped = -1;
    int fd = ConnectionNumber(display);
    while (mapped < 0 && now_ms() - start < 10000) {
        if (!XPending(display)) {
            fd_set read;
            FD_ZERO(&read);
            FD_SET(fd, &read);
            struct timeval wait = { 0, 50000 };
            select(fd + 1, &read, NULL, NULL, &wait);
            continue;
        }
        XEvent event;
        XNextEvent(display, &event);
        if (event.type == CreateNotify) {
            // A new top-level: watch its own mapping too (a window manager maps its frame later).
            XSelectInput(display, event.xcreatewindow.window, StructureNotifyMask);
        } else if (event.type == MapNotify) {
            if (shows(display, event.xmap.window, name))
                mapped = now_ms();
        }
    }
    printf("{\"map_ms\": %.1f}\n", mapped < 0 ? -1.0 : mapped - start);
    XCloseDisplay(display);
    return 0;
}
