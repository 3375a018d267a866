/* Small pieces the benchmarks' X11 probes share. */
#ifndef ORR_BENCH_X11_PROBE_H
#define ORR_BENCH_X11_PROBE_H

#include <X11/Xlib.h>

#include <string.h>
#include <time.h>

static inline double now_ms(void)
{
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

/* Windows come and go while a probe looks at them. */
static inline int ignore_errors(Display* display, XErrorEvent* event)
{
    (void)display;
    (void)event;
    return 0;
}

/* Whether the window's _NET_WM_NAME is exactly `name`. */
static inline int window_titled(Display* display, Window window, const char* name)
{
    Atom net_wm_name = XInternAtom(display, "_NET_WM_NAME", False);
    Atom utf8 = XInternAtom(display, "UTF8_STRING", False);
    Atom type;
    int format;
    unsigned long count, after;
    unsigned char* data = NULL;
    int same = 0;
    if (XGetWindowProperty(display, window, net_wm_name, 0, 1024, False, utf8, &type, &format, &count, &after, &data)
            == Success
        && data) {
        same = strlen(name) == count && memcmp(data, name, count) == 0;
        XFree(data);
    }
    return same;
}

#endif
