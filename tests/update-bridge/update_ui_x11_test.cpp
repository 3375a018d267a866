// The GTK result window under Xvfb: plain texts, one window at a time, closed by its button.
#include "platform/linux/update_ui_gtk.h"

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <string>
#include <vector>

namespace orr::platform::linux_gtk {
namespace {

// Drives the GTK update window on a live display and reads the result back from the widgets. Each
// step shows or answers a message, pumps the main loop, then lists the visible message dialogs.
// The list comes from GTK's own toplevels, so a leftover window would spoil the count. The pump
// never blocks and stops after 50 turns, so a source that is always ready cannot hang the test.
void pump()
{
    for (int i = 0; i < 50 && g_main_context_pending(nullptr); ++i)
        g_main_context_iteration(nullptr, FALSE);
}

std::vector<GtkMessageDialog*> open_dialogs()
{
    std::vector<GtkMessageDialog*> dialogs;
    GList* toplevels = gtk_window_list_toplevels();
    for (GList* item = toplevels; item; item = item->next)
        if (GTK_IS_MESSAGE_DIALOG(item->data) && gtk_widget_get_visible(GTK_WIDGET(item->data)))
            dialogs.push_back(GTK_MESSAGE_DIALOG(item->data));
    // Only the list itself belongs to the caller; the dialogs are borrowed, so the pointers last
    // no longer than the windows.
    g_list_free(toplevels);
    return dialogs;
}

std::string string_property(GObject* object, const char* name)
{
    gchar* value = nullptr;
    g_object_get(object, name, &value, nullptr);
    std::string text = value ? value : "";
    // g_object_get hands out a copy of the string, which has to be freed here.
    g_free(value);
    return text;
}

TEST(UpdateUiGtk, ShowsPlainTextsAndReplacesAnOpenWindow)
{
    ASSERT_TRUE(gtk_init_check(nullptr, nullptr)) << "no display";
    auto ui = create_update_ui();

    ui->show_update_message({ UpdateMessage::Kind::Info, "Pelloch (Orrivale)", "You're up to date",
        "Pelloch (Orrivale) <b>0.6.16</b> is the newest version available. 100%s" });
    pump();
    auto dialogs = open_dialogs();
    ASSERT_EQ(dialogs.size(), 1u);
    GObject* first = G_OBJECT(dialogs[0]);
    EXPECT_EQ(std::string(gtk_window_get_title(GTK_WINDOW(first))), "Pelloch (Orrivale)");
    EXPECT_EQ(string_property(first, "text"), "You're up to date");
    // Neither markup nor printf directives in a text are interpreted.
    EXPECT_EQ(string_property(first, "secondary-text"),
        "Pelloch (Orrivale) <b>0.6.16</b> is the newest version available. 100%s");
    // Starts as TRUE so that a property that was not read fails the check.
    gboolean markup = TRUE;
    g_object_get(first, "secondary-use-markup", &markup, nullptr);
    EXPECT_FALSE(markup);

    ui->show_update_message({ UpdateMessage::Kind::Error, "Pelloch (Orrivale)", "The update check failed",
        "the update feed answered HTTP 503" });
    pump();
    // Fetched afresh, because the earlier pointers may name a destroyed window.
    dialogs = open_dialogs();
    ASSERT_EQ(dialogs.size(), 1u);
    GtkMessageType type = GTK_MESSAGE_OTHER;
    g_object_get(G_OBJECT(dialogs[0]), "message-type", &type, nullptr);
    EXPECT_EQ(type, GTK_MESSAGE_ERROR);
    EXPECT_EQ(string_property(G_OBJECT(dialogs[0]), "secondary-text"), "the update feed answered HTTP 503");

    // Emits the same response signal as a click on the button.
    gtk_dialog_response(GTK_DIALOG(dialogs[0]), GTK_RESPONSE_OK);
    pump();
    EXPECT_TRUE(open_dialogs().empty());

    // A window can follow one the user closed, and the UI goes away cleanly with one open.
    ui->show_update_message({ UpdateMessage::Kind::Info, "t", "h", "d" });
    pump();
    EXPECT_EQ(open_dialogs().size(), 1u);
    ui.reset();
    pump();
    EXPECT_TRUE(open_dialogs().empty());
}

} // namespace
} // namespace orr::platform::linux_gtk
