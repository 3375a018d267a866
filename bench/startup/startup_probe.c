/* Times a program's start-up as the screen shows it.
 *
 *   bench_startup_probe [--name TITLE] [--skip-top N] [--settle-ms N] [--timeout-ms N] -- program args...
 *
 * Starts the program, finds its window named TITLE (by _NET_WM_PID in the window manager's
 * client list), and reads the window's pixels back from the X server as fast as it can. It prints
 * one JSON line: when the window was mapped, when it first showed a painted page (at least four
 * distinct colours on a coarse grid: a blank web view has one or two), and when its contents last
 * changed before they stayed the same for the settle time; all in milliseconds from the start of
 * the program. --skip-top leaves the window's top N rows out (the product's menu bar is drawn
 * with the window, long before its page). The program keeps running; the caller ends it (its
 * process id is in the line). */
#define _GNU_SOURCE
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

#include "../x11_probe.h"

static unsigned long cardinal(Display* display, Window window, Atom property)
{
    Atom type;
    int format;
    unsigned long count, after, value = 0;
    unsigned char* data = NULL;
    if (XGetWindowProperty(display, window, property, 0, 1, False, XA_CARDINAL, &type, &format, &count, &after, &data)
            == Success
        && data) {
        if (count == 1)
            value = *(unsigned long*)data;
        XFree(data);
    }
    return value;
}

static Window find_window(Display* display, pid_t pid, const char* name)
{
    Atom client_list = XInternAtom(display, "_NET_CLIENT_LIST", False);
    Atom net_wm_pid = XInternAtom(display, "_NET_WM_PID", False);
    Atom type;
    int format;
    unsigned long count, after;
    unsigned char* data = NULL;
    Window found = 0;
    if (XGetWindowProperty(display, DefaultRootWindow(display), client_list, 0, 4096, False, XA_WINDOW, &type, &format,
            &count, &after, &data)
            != Success
        || !data)
        return 0;
    Window* windows = (Window*)data;
    for (unsigned long i = 0; i < count && !found; ++i) {
        XWindowAttributes attributes;
        if (cardinal(display, windows[i], net_wm_pid) == (unsigned long)pid && window_titled(display, windows[i], name)
            && XGetWindowAttributes(display, windows[i], &attributes) && attributes.map_state == IsViewable)
            found = windows[i];
    }
    XFree(data);
    return found;
}

/* Distinct colours on a grid of every third pixel, counted up to `enough`. */
static int colours(XImage* image, int enough)
{
    unsigned long seen[16];
    int n = 0;
    for (int y = 0; y < image->height && n < enough; y += 3) {
        for (int x = 0; x < image->width && n < enough; x += 3) {
            unsigned long pixel = XGetPixel(image, x, y);
            int known = 0;
            for (int i = 0; i < n; ++i)
                known = known || seen[i] == pixel;
            if (!known)
                seen[n++] = pixel;
        }
    }
    return n;
}

int main(int argc, char** argv)
{
    const char* name = "Orrivale";
    double settle_ms = 2500, timeout_ms = 30000;
    int skip_top = 0;
    int i = 1;
    for (; i < argc && strcmp(argv[i], "--") != 0; ++i) {
        if (i + 1 >= argc)
            break;
        if (strcmp(argv[i], "--name") == 0)
            name = argv[++i];
        else if (strcmp(argv[i], "--skip-top") == 0)
            skip_top = atoi(argv[++i]);
        else if (strcmp(argv[i], "--settle-ms") == 0)
            settle_ms = atof(argv[++i]);
        else if (strcmp(argv[i], "--timeout-ms") == 0)
            timeout_ms = atof(argv[++i]);
    }
    if (i >= argc - 1) {
        fprintf(stderr, "usage: %s [--name TITLE] [--skip-top N] [--settle-ms N] [--timeout-ms N] -- program args...\n",
            argv[0]);
        return 2;
    }
    Display* display = XOpenDisplay(NULL);
    if (!display) {
        fprintf(stderr, "startup_probe: cannot open the display\n");
        return 1;
    }
    XSetErrorHandler(ignore_errors);

    double start = now_ms();
    pid_t pid = fork();
    if (pid == 0) {
        execvp(argv[i + 1], argv + i + 1);
        _exit(127);
    }

    Window window = 0;
    double mapped = -1, painted = -1, changed = -1;
    size_t samples = 0;
    char* previous = NULL;
    size_t previous_size = 0;
    for (;;) {
        double t = now_ms();
        if (t - start > timeout_ms)
            break;
        if (!window) {
            window = find_window(display, pid, name);
            if (window)
                mapped = now_ms() - start;
            else {
                usleep(2000);
                continue;
            }
        }
        XWindowAttributes attributes;
        if (!XGetWindowAttributes(display, window, &attributes))
            break;
        if (attributes.height <= skip_top) {
            usleep(2000);
            continue;
        }
        XImage* image = XGetImage(display, window, 0, skip_top, (unsigned)attributes.width,
            (unsigned)(attributes.height - skip_top), AllPlanes, ZPixmap);
        t = now_ms() - start;
        if (!image)
            continue;
        ++samples;
        size_t size = (size_t)image->bytes_per_line * (size_t)image->height;
        int differs = !previous || size != previous_size || memcmp(previous, image->data, size) != 0;
        if (differs) {
            changed = t;
            free(previous);
            previous = malloc(size);
            memcpy(previous, image->data, size);
            previous_size = size;
        }
        if (painted < 0 && colours(image, 4) >= 4)
            painted = t;
        XDestroyImage(image);
        if (painted >= 0 && t - changed > settle_ms)
            break;
    }
    free(previous);
    printf("{\"pid\":%d,\"window_ms\":%.1f,\"first_paint_ms\":%.1f,\"last_change_ms\":%.1f,\"samples\":%zu}\n",
        (int)pid, mapped, painted, changed, samples);
    fflush(stdout);
    XCloseDisplay(display);
    /* Stay until the caller is done with the program (it reads its memory first). */
    char buffer[64];
    while (read(STDIN_FILENO, buffer, sizeof buffer) > 0) { }
    return 0;
}
