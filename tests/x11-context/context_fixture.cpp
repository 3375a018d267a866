// A small GTK program that the desktop-context tests drive as "the frontmost application".
//
//   context_fixture entry TEXT START END   a focused entry holding TEXT, START..END selected
//   context_fixture image SIZE             owns the clipboard with a SIZE x SIZE picture
//   context_fixture window TITLE           a plain window named TITLE
//
// Prints "ready" on its own line once the window has the focus (entry), is mapped (window) or
// the clipboard is set (image), then runs until it is killed or loses an image clipboard.
#include <gtk/gtk.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

void say_ready()
{
    static bool said = false;
    if (said)
        return;
    said = true;
    std::printf("ready\n");
    std::fflush(stdout);
}

gboolean on_focus_in(GtkWidget*, GdkEvent*, gpointer)
{
    say_ready();
    return FALSE;
}

gboolean on_map(GtkWidget* window, GdkEvent*, gpointer focus)
{
    // Without a window manager nobody gives the new window the focus.
    gdk_window_focus(gtk_widget_get_window(window), GDK_CURRENT_TIME);
    if (!focus)
        say_ready();
    return FALSE;
}

GtkWidget* new_window(const char* title)
{
    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_title(GTK_WINDOW(window), title);
    gtk_window_set_default_size(GTK_WINDOW(window), 400, 120);
    gtk_window_move(GTK_WINDOW(window), 100, 100);
    g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
    return window;
}

} // namespace

int main(int argc, char** argv)
{
    g_set_prgname("orr-context-fixture");
    gtk_init(&argc, &argv);
    if (argc < 2)
        return 2;
    std::string mode = argv[1];

    if (mode == "entry" && argc == 5) {
        GtkWidget* window = new_window("Context Fixture");
        GtkWidget* entry = gtk_entry_new();
        gtk_entry_set_text(GTK_ENTRY(entry), argv[2]);
        gtk_container_add(GTK_CONTAINER(window), entry);
        g_signal_connect(window, "focus-in-event", G_CALLBACK(on_focus_in), nullptr);
        g_signal_connect(window, "map-event", G_CALLBACK(on_map), entry);
        gtk_widget_show_all(window);
        gtk_widget_grab_focus(entry);
        gtk_editable_select_region(GTK_EDITABLE(entry), std::atoi(argv[3]), std::atoi(argv[4]));
    } else if (mode == "window" && argc == 3) {
        GtkWidget* window = new_window(argv[2]);
        g_signal_connect(window, "map-event", G_CALLBACK(on_map), nullptr);
        gtk_widget_show_all(window);
    } else if (mode == "image" && argc == 3) {
        int size = std::atoi(argv[2]);
        GdkPixbuf* picture = gdk_pixbuf_new(GDK_COLORSPACE_RGB, FALSE, 8, size, size);
        gdk_pixbuf_fill(picture, 0x3366ccff);
        GtkClipboard* clipboard = gtk_clipboard_get(GDK_SELECTION_CLIPBOARD);
        gtk_clipboard_set_image(clipboard, picture);
        g_object_unref(picture);
        g_signal_connect(clipboard, "owner-change", G_CALLBACK(+[](GtkClipboard*, GdkEvent*, gpointer) {}), nullptr);
        say_ready();
    } else {
        return 2;
    }
    gtk_main();
    return 0;
}
