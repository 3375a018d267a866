/*
 * Shows update messages in at most one GTK dialog at a time, without blocking the caller. A button
 * press, a newer message and the object's destruction all end in gtk_widget_destroy, whose
 * "destroy" signal resets the shared pointer.
 */
#include "platform/linux/update_ui_gtk.h"

#include "platform/linux/gtk_internal.h"

#include <gtk/gtk.h>

namespace orr::platform::linux_gtk {

namespace {

class GtkUpdateUi final : public UpdateUi {
public:
    // The "destroy" handler holds a raw `this`, so a dialog must not outlive the object; here it
    // still runs while m_dialog exists.
    ~GtkUpdateUi() override
    {
        if (m_dialog)
            gtk_widget_destroy(m_dialog);
    }

    void show_update_message(const UpdateMessage& message) override
    {
        if (m_dialog)
            gtk_widget_destroy(m_dialog); // clears m_dialog through the "destroy" handler
        GtkMessageType type = message.kind == UpdateMessage::Kind::Error ? GTK_MESSAGE_ERROR : GTK_MESSAGE_INFO;
        // "%s" keeps every text literal: no printf directives, no markup.
        GtkWidget* dialog
            = gtk_message_dialog_new(nullptr, GtkDialogFlags(0), type, GTK_BUTTONS_OK, "%s", message.headline.c_str());
        use_screen_visual_without_direct_rendering(dialog);
        gtk_message_dialog_format_secondary_text(GTK_MESSAGE_DIALOG(dialog), "%s", message.details.c_str());
        gtk_window_set_title(GTK_WINDOW(dialog), message.title.c_str());
        gtk_window_set_position(GTK_WINDOW(dialog), GTK_WIN_POS_CENTER);
        gtk_window_set_keep_above(GTK_WINDOW(dialog), TRUE);
        // Closing the window also emits "response", so the response id is ignored.
        g_signal_connect(dialog, "response",
            G_CALLBACK(+[](GtkDialog* self, gint, gpointer) { gtk_widget_destroy(GTK_WIDGET(self)); }), nullptr);
        g_signal_connect(dialog, "destroy", G_CALLBACK(+[](GtkWidget* self, gpointer data) {
            auto* ui = static_cast<GtkUpdateUi*>(data);
            // A signal from an earlier dialog leaves its successor's pointer alone.
            if (ui->m_dialog == self)
                ui->m_dialog = nullptr;
        }),
            this);
        m_dialog = dialog;
        gtk_window_present(GTK_WINDOW(dialog));
    }

private:
    // Null when no dialog is open; GTK itself owns the toplevel.
    GtkWidget* m_dialog = nullptr;
};

} // namespace

std::unique_ptr<UpdateUi> create_update_ui()
{
    return std::make_unique<GtkUpdateUi>();
}

} // namespace orr::platform::linux_gtk
