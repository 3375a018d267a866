// A GTK 3 application for the accessibility tests: buttons "Export" and "Save As" and a focused
// entry in a window at a known place.
//
// Options: --class NAME sets the window class (what the agent takes for the application's
// identity); --at X,Y places the window; --items N adds a grid of N small buttons "Item 1" to
// "Item N" after the others (a large tree for the benchmark); --wide buttons|labels N puts
// "Export" first among N-1 buttons "Item k" or labels "Label k", all children of one grid that
// ends with the focused entry (a wide element). Prints, once the window is mapped and focused:
//   ready <window id> <pid> <export x> <export y> <export width> <export height>
// in root-window pixels, then reads commands from standard input: "open" opens another window
// (and prints "opened"), "quit" or end of input ends the program.
#include <gdk/gdkx.h>
#include <gtk/gtk.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>

namespace {

GtkWidget* g_window = nullptr;
GtkWidget* g_export = nullptr;
GtkWidget* g_entry = nullptr;
bool g_reported = false;

gboolean report_ready(gpointer)
{
    GtkAllocation allocation;
    gtk_widget_get_allocation(g_export, &allocation);
    if (allocation.width <= 1 || !gtk_window_is_active(GTK_WINDOW(g_window)))
        return G_SOURCE_CONTINUE;
    int origin_x = 0, origin_y = 0;
    gdk_window_get_origin(gtk_widget_get_window(g_window), &origin_x, &origin_y);
    int x = 0, y = 0;
    gtk_widget_translate_coordinates(g_export, g_window, 0, 0, &x, &y);
    std::printf("ready %lu %d %d %d %d %d\n",
        static_cast<unsigned long>(GDK_WINDOW_XID(gtk_widget_get_window(g_window))), static_cast<int>(getpid()),
        origin_x + x, origin_y + y, allocation.width, allocation.height);
    std::fflush(stdout);
    g_reported = true;
    return G_SOURCE_REMOVE;
}

gboolean focus_window(gpointer)
{
    // Without a window manager, GDK gives the window the input focus itself.
    gdk_window_focus(gtk_widget_get_window(g_window), GDK_CURRENT_TIME);
    gtk_widget_grab_focus(g_entry);
    return g_reported ? G_SOURCE_REMOVE : G_SOURCE_CONTINUE;
}

gboolean on_command(GIOChannel* channel, GIOCondition, gpointer)
{
    gchar* line = nullptr;
    gsize length = 0;
    GIOStatus status = g_io_channel_read_line(channel, &line, &length, nullptr, nullptr);
    if (status != G_IO_STATUS_NORMAL) {
        gtk_main_quit();
        return G_SOURCE_REMOVE;
    }
    std::string command(line, length);
    g_free(line);
    while (!command.empty() && (command.back() == '\n' || command.back() == '\r'))
        command.pop_back();
    if (command == "open") {
        GtkWidget* second = gtk_window_new(GTK_WINDOW_TOPLEVEL);
        gtk_window_set_title(GTK_WINDOW(second), "Second");
        gtk_container_add(GTK_CONTAINER(second), gtk_button_new_with_label("Close"));
        gtk_widget_show_all(second);
        std::printf("opened\n");
        std::fflush(stdout);
    } else if (command == "quit") {
        gtk_main_quit();
        return G_SOURCE_REMOVE;
    }
    return G_SOURCE_CONTINUE;
}

} // namespace

int main(int argc, char** argv)
{
    int at_x = 200, at_y = 150;
    int items = 0;
    int wide = 0;
    bool wide_labels = false;
    const char* klass = nullptr;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (std::strcmp(argv[i], "--class") == 0)
            klass = argv[i + 1];
        else if (std::strcmp(argv[i], "--at") == 0)
            std::sscanf(argv[i + 1], "%d,%d", &at_x, &at_y);
        else if (std::strcmp(argv[i], "--items") == 0)
            items = std::atoi(argv[i + 1]);
        else if (std::strcmp(argv[i], "--wide") == 0 && i + 2 < argc) {
            wide_labels = std::strcmp(argv[i + 1], "labels") == 0;
            wide = std::atoi(argv[i + 2]);
            ++i;
        }
    }
    gtk_init(nullptr, nullptr);
    if (klass)
        gdk_set_program_class(klass);

    g_window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_title(GTK_WINDOW(g_window), "Fixture");
    GtkWidget* box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 6);
    g_export = gtk_button_new_with_label("Export");
    g_entry = gtk_entry_new();
    gtk_entry_set_text(GTK_ENTRY(g_entry), "report.pdf");
    gtk_container_add(GTK_CONTAINER(box), g_export);
    gtk_container_add(GTK_CONTAINER(box), gtk_button_new_with_label("Save As"));
    gtk_container_add(GTK_CONTAINER(box), g_entry);
    if (items > 0) {
        GtkWidget* grid = gtk_grid_new();
        for (int i = 0; i < items; ++i) {
            std::string label = "Item " + std::to_string(i + 1);
            gtk_grid_attach(GTK_GRID(grid), gtk_button_new_with_label(label.c_str()), i % 40, i / 40, 1, 1);
        }
        gtk_container_add(GTK_CONTAINER(box), grid);
    }
    if (wide > 0) {
        g_object_ref(g_export);
        g_object_ref(g_entry);
        gtk_container_remove(GTK_CONTAINER(box), g_export);
        gtk_container_remove(GTK_CONTAINER(box), g_entry);
        gtk_widget_destroy(box);
        box = gtk_grid_new();
        constexpr int columns = 100;
        // A grid lists its children last attached first: attached from the end, they come in
        // reading order, "Export" first and the entry last.
        gtk_grid_attach(GTK_GRID(box), g_entry, wide % columns, wide / columns, 1, 1);
        for (int i = wide - 1; i >= 1; --i) {
            std::string label = (wide_labels ? "Label " : "Item ") + std::to_string(i);
            GtkWidget* child = wide_labels ? gtk_label_new(label.c_str()) : gtk_button_new_with_label(label.c_str());
            gtk_grid_attach(GTK_GRID(box), child, i % columns, i / columns, 1, 1);
        }
        gtk_grid_attach(GTK_GRID(box), g_export, 0, 0, 1, 1);
        g_object_unref(g_export);
        g_object_unref(g_entry);
    }
    gtk_container_add(GTK_CONTAINER(g_window), box);
    gtk_window_move(GTK_WINDOW(g_window), at_x, at_y);
    g_signal_connect(g_window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
    gtk_widget_show_all(g_window);

    GIOChannel* input = g_io_channel_unix_new(STDIN_FILENO);
    g_io_add_watch(input, static_cast<GIOCondition>(G_IO_IN | G_IO_HUP), on_command, nullptr);
    g_timeout_add(50, focus_window, nullptr);
    g_timeout_add(50, report_ready, nullptr);
    gtk_main();
    return 0;
}
