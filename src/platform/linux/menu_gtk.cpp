/*
 * Builds a window's GTK menu bar from a menu model, and keeps a zoom level for web views made of a
 * page factor and a pinch factor. Each menu entry carries its own record of what to do; activation
 * looks the window up by label and then calls the application's handler, acts on the window or
 * sends the web view an editing command. Zoom state hangs on the web view itself, put there by a
 * setup callback, and both the pinch handler and the zoom methods change it and then apply the
 * product. The zoom control therefore has to be created before the views it is to serve.
 */
#include "platform/linux/menu_gtk.h"

#include "core/ascii.h"
#include "platform/linux/gtk_internal.h"

#include <algorithm>
#include <cmath>

namespace orr::platform::linux_gtk {

namespace {

// Gives null for a window of another implementation; callers test for that before using the
// result.
GtkWindowImpl* gtk_window_of(Window& window)
{
    return dynamic_cast<GtkWindowImpl*>(&window);
}

// About, Hide and Quit are followed by a space and the application's name; other roles show the
// bare role name.
std::string standard_title(MenuRole role, const std::string& name)
{
    std::string title(menu_role_name(role));
    if (role == MenuRole::About || role == MenuRole::Hide || role == MenuRole::Quit)
        title += " " + name;
    return title;
}

// Null marks a role that is no editing command, which lets the default branch of activate() ignore
// it.
const char* editing_command(MenuRole role)
{
    switch (role) {
    case MenuRole::Undo:
        return WEBKIT_EDITING_COMMAND_UNDO;
    case MenuRole::Redo:
        return WEBKIT_EDITING_COMMAND_REDO;
    case MenuRole::Cut:
        return WEBKIT_EDITING_COMMAND_CUT;
    case MenuRole::Copy:
        return WEBKIT_EDITING_COMMAND_COPY;
    case MenuRole::Paste:
        return WEBKIT_EDITING_COMMAND_PASTE;
    case MenuRole::SelectAll:
        return WEBKIT_EDITING_COMMAND_SELECT_ALL;
    default:
        return nullptr;
    }
}

// What one activation needs; owned by the menu item (freed with it).
struct Activation {
    // A plain pointer, so the app has to outlive the menu items.
    App* app;
    // The label is kept instead of a pointer to the window, so a window that is gone is found
    // missing at activation rather than dereferenced.
    std::string window_label;
    std::string id;
    MenuRole role;
    AboutInfo about;
    // Shared by the entries of one bar; the callback lives until the last record holding it is
    // deleted.
    std::shared_ptr<std::function<void(std::string_view)>> on_item;
};

// Returns at once and leaves the dialog open; the dialog destroys itself on its response. The
// parent may be null, which leaves it without a transient parent.
void show_about(const AboutInfo& about, GtkWindow* parent)
{
    GtkWidget* dialog = gtk_about_dialog_new();
    // A widget's visual has to be chosen before it is realized, so this comes ahead of presenting
    // the dialog.
    use_screen_visual_without_direct_rendering(dialog);
    GtkAboutDialog* panel = GTK_ABOUT_DIALOG(dialog);
    gtk_about_dialog_set_program_name(panel, about.name.c_str());
    gtk_about_dialog_set_version(panel, about.version.c_str());
    if (about.credits)
        gtk_about_dialog_set_comments(panel, about.credits->c_str());
    gtk_window_set_transient_for(GTK_WINDOW(dialog), parent);
    gtk_window_set_title(GTK_WINDOW(dialog), ("About " + about.name).c_str());
    g_signal_connect(dialog, "response",
        G_CALLBACK(+[](GtkDialog* self, gint, gpointer) { gtk_widget_destroy(GTK_WIDGET(self)); }), nullptr);
    gtk_window_present(GTK_WINDOW(dialog));
}

void activate(const Activation& what)
{
    // Entries without a role belong to the application and are told apart by id. The inner test
    // matters because calling an empty std::function throws.
    if (what.role == MenuRole::None) {
        if (*what.on_item)
            (*what.on_item)(what.id);
        return;
    }
    App& app = *what.app;
    auto window = app.window(what.window_label);
    auto* native = window ? gtk_window_of(*window) : nullptr;
    // Null when the window or its native widget is gone. Hide and Quit do not need it; the window
    // actions below check it first.
    GtkWindow* toplevel = native && native->native_widget() ? GTK_WINDOW(native->native_widget()) : nullptr;
    switch (what.role) {
    case MenuRole::About:
        show_about(what.about, toplevel);
        break;
    case MenuRole::Hide:
        // Acts on the whole application, not just the window holding the menu. A label may no
        // longer resolve, and the result of hiding is dropped so one failure does not keep the
        // remaining windows visible.
        for (const auto& label : app.window_labels())
            if (auto each = app.window(label))
                (void)each->hide();
        break;
    case MenuRole::Quit:
        app.exit(0);
        break;
    case MenuRole::CloseWindow:
        // A close request, as the title bar's button makes; the window's own rule decides.
        if (toplevel)
            gtk_window_close(toplevel);
        break;
    case MenuRole::Minimize:
        if (toplevel)
            gtk_window_iconify(toplevel);
        break;
    case MenuRole::Maximize:
        if (toplevel) {
            // The entry is a toggle: on a maximized window it restores the earlier size.
            if (gtk_window_is_maximized(toplevel))
                gtk_window_unmaximize(toplevel);
            else
                gtk_window_maximize(toplevel);
        }
        break;
    default:
        // Editing goes to the web view of the window that owns the menu, and needs both a known
        // command and a live view.
        if (const char* command = editing_command(what.role); command && native && native->gtk_web_view())
            webkit_web_view_execute_editing_command(native->gtk_web_view()->native(), command);
        break;
    }
}

class GtkMenuBarService final : public MenuBarService {
public:
    explicit GtkMenuBarService(App& app)
        : m_app(app)
    {
    }

    Result<void> install(Window& window, const MenuBarModel& model, const AboutInfo& about,
        std::function<void(std::string_view)> on_item) override
    {
        auto* native = gtk_window_of(window);
        if (!native || !native->native_widget() || !native->gtk_web_view())
            return Error("window `" + window.label() + "` has no native window for a menu bar");
        GtkWidget* toplevel = native->native_widget();
        GtkWidget* view = GTK_WIDGET(native->gtk_web_view()->native());
        // The bar can only go into a box that sits directly in the toplevel and holds the web
        // view, so that layout is checked before anything is changed.
        GtkWidget* box = gtk_widget_get_parent(view);
        if (!GTK_IS_BOX(box) || gtk_widget_get_parent(box) != toplevel)
            return Error("window `" + window.label() + "` has no room for a menu bar");
        // This entry is set at the end of a successful install and limits a window to one bar.
        if (g_object_get_data(G_OBJECT(toplevel), "orr-menu-bar"))
            return Error("window `" + window.label() + "` already has a menu bar");

        auto handler = std::make_shared<std::function<void(std::string_view)>>(std::move(on_item));
        GtkAccelGroup* accelerators = gtk_accel_group_new();
        gtk_window_add_accel_group(GTK_WINDOW(toplevel), accelerators);
        // The window took its own reference when the group was added. Dropping ours leaves the
        // window as owner, and the pointer stays usable below while the window keeps the group.
        g_object_unref(accelerators);

        GtkWidget* bar = gtk_menu_bar_new();
        for (const auto& submenu : model.menus) {
            GtkWidget* menu = gtk_menu_new();
            gtk_menu_set_accel_group(GTK_MENU(menu), accelerators);
            bool last_was_separator = true; // no separator at the top
            for (const auto& item : submenu.items) {
                // Skipped without touching the separator flag, so the separators on both sides of
                // a left-out entry merge: item, separator, Services, separator, item shows a
                // single separator.
                if (item.role == MenuRole::Services || item.role == MenuRole::HideOthers)
                    continue;
                if (item.separator) {
                    if (!last_was_separator)
                        gtk_menu_shell_append(GTK_MENU_SHELL(menu), gtk_separator_menu_item_new());
                    last_was_separator = true;
                    continue;
                }
                std::string title = item.role == MenuRole::None ? item.label : standard_title(item.role, about.name);
                GtkWidget* entry = gtk_menu_item_new_with_label(title.c_str());
                gtk_widget_set_sensitive(entry, item.enabled);
                // The id becomes the widget name, by which the entry can be found in the widget
                // tree or styled.
                if (!item.id.empty())
                    gtk_widget_set_name(entry, item.id.c_str());
                if (!item.accelerator.empty()) {
                    std::string accelerator = gtk_accelerator_for(item.accelerator);
                    guint key = 0;
                    GdkModifierType modifiers = GdkModifierType(0);
                    gtk_accelerator_parse(accelerator.c_str(), &key, &modifiers);
                    // The parser reports failure as key 0. That covers an empty text from
                    // gtk_accelerator_for() as well as a key name GTK does not know.
                    if (key == 0)
                        return Error("menu item `" + title + "` has an unreadable shortcut `" + item.accelerator + "`");
                    // Binding makes the window act on the key and shows it beside the title. The
                    // other branch only writes it into the label, so the window does not consume
                    // the key.
                    if (item.bind_accelerator)
                        gtk_widget_add_accelerator(entry, "activate", accelerators, key, modifiers, GTK_ACCEL_VISIBLE);
                    else
                        gtk_accel_label_set_accel(GTK_ACCEL_LABEL(gtk_bin_get_child(GTK_BIN(entry))), key, modifiers);
                }
                // An entry that is not bound gets no extra shortcuts either. The conditional
                // yields a temporary vector, which the loop keeps alive until it ends.
                for (const auto& more : item.bind_accelerator ? item.more_accelerators : std::vector<std::string> {}) {
                    guint key = 0;
                    GdkModifierType modifiers = GdkModifierType(0);
                    gtk_accelerator_parse(gtk_accelerator_for(more).c_str(), &key, &modifiers);
                    if (key == 0)
                        return Error("menu item `" + title + "` has an unreadable shortcut `" + more + "`");
                    // No visible flag here: these keys trigger the entry but the menu does not
                    // display them.
                    gtk_widget_add_accelerator(entry, "activate", accelerators, key, modifiers, GtkAccelFlags(0));
                }
                // Owned by the signal connection: the destroy callback below deletes it when the
                // handler is disconnected, which also happens when the entry is destroyed.
                auto* what = new Activation { &m_app, window.label(), item.id, item.role, about, handler };
                g_signal_connect_data(
                    entry, "activate",
                    G_CALLBACK(+[](GtkMenuItem*, gpointer data) { activate(*static_cast<Activation*>(data)); }), what,
                    +[](gpointer data, GClosure*) { delete static_cast<Activation*>(data); }, GConnectFlags(0));
                gtk_menu_shell_append(GTK_MENU_SHELL(menu), entry);
                last_was_separator = false;
            }
            GtkWidget* title = gtk_menu_item_new_with_label(submenu.title.c_str());
            gtk_menu_item_set_submenu(GTK_MENU_ITEM(title), menu);
            gtk_menu_shell_append(GTK_MENU_SHELL(bar), title);
        }

        // Above the web view, in the box it fills; the view itself is not moved.
        gtk_box_pack_start(GTK_BOX(box), bar, FALSE, FALSE, 0);
        // Packing puts the bar after the web view; moving it to position 0 brings it to the top.
        // It was packed without expanding, so the view keeps the spare height.
        gtk_box_reorder_child(GTK_BOX(box), bar, 0);
        // Stored without a reference; the box owns the bar, and this pointer serves as the mark
        // that one is installed.
        g_object_set_data(G_OBJECT(toplevel), "orr-menu-bar", bar);
        gtk_widget_show_all(bar);
        return {};
    }

private:
    App& m_app;
};

// Zoom state of one web view, kept on the WebKitWebView itself.
struct ZoomState {
    // Set by set_page_zoom() and left alone by pinching.
    double page = 1.0;
    // Changed by pinching and put back to 1 by reset_magnification(), independently of the page
    // factor.
    double magnification = 1.0;
    // The magnification when the current pinch began, the base that the gesture's scale
    // multiplies.
    double pinch_start = 1.0;
    bool pinch_enabled = false;
};

constexpr const char* zoom_state_key = "orr-zoom-state";
// These limits bound the pinch factor alone, not the product: page zoom 2 with magnification 5
// gives level 10.
constexpr double min_magnification = 0.5;
constexpr double max_magnification = 5.0;

// Null for a view that the setup callback never reached.
ZoomState* zoom_state(WebKitWebView* view)
{
    return static_cast<ZoomState*>(g_object_get_data(G_OBJECT(view), zoom_state_key));
}

void apply_zoom(WebKitWebView* view, const ZoomState& state)
{
    // With page 1.25 and magnification 2 the view is set to 2.5. Both factors are kept apart
    // because they could not be recovered from the product.
    webkit_web_view_set_zoom_level(view, state.page * state.magnification);
}

// Returning TRUE ends the event's handling, so the web view does not see the pinch; other events
// pass on with FALSE.
gboolean on_web_view_event(GtkWidget* widget, GdkEvent* event, gpointer)
{
    if (event->type != GDK_TOUCHPAD_PINCH)
        return FALSE;
    auto* view = WEBKIT_WEB_VIEW(widget);
    ZoomState* state = zoom_state(view);
    if (!state || !state->pinch_enabled)
        return TRUE;
    const GdkEventTouchpadPinch& pinch = event->touchpad_pinch;
    switch (pinch.phase) {
    case GDK_TOUCHPAD_GESTURE_PHASE_BEGIN:
        state->pinch_start = state->magnification;
        break;
    case GDK_TOUCHPAD_GESTURE_PHASE_UPDATE:
    case GDK_TOUCHPAD_GESTURE_PHASE_END:
        // The scale is relative to the start of the gesture, not to the previous event, so it
        // multiplies the saved base; using the current value would compound. From 2.0, a scale of
        // 1.5 gives 3.0, and a scale of 3 gives 6.0, held to 5.0.
        state->magnification = std::clamp(state->pinch_start * pinch.scale, min_magnification, max_magnification);
        apply_zoom(view, *state);
        break;
    case GDK_TOUCHPAD_GESTURE_PHASE_CANCEL:
        // A cancelled gesture undoes the updates already shown.
        state->magnification = state->pinch_start;
        apply_zoom(view, *state);
        break;
    }
    return TRUE;
}

class GtkPageZoomControl final : public PageZoomControl {
public:
    explicit GtkPageZoomControl(App& app)
    {
        // The callback captures nothing, so it does not depend on this object's lifetime; what it
        // needs hangs on the view.
        app.add_web_view_setup([](WebView& web_view) {
            auto* gtk_view = dynamic_cast<GtkWebView*>(&web_view);
            if (!gtk_view || !gtk_view->native())
                return;
            WebKitWebView* view = gtk_view->native();
            // The view owns its state: GObject runs the deleter when the view is finalized or the
            // entry is replaced.
            g_object_set_data_full(
                G_OBJECT(view), zoom_state_key, new ZoomState,
                +[](gpointer data) { delete static_cast<ZoomState*>(data); });
            // GDK delivers touchpad gestures only to widgets that ask for them; without this mask
            // the handler would get no pinch.
            gtk_widget_add_events(GTK_WIDGET(view), GDK_TOUCHPAD_GESTURE_MASK);
            // Ahead of the web view's own handler, which would magnify the page out of our reach.
            g_signal_connect(view, "event", G_CALLBACK(on_web_view_event), nullptr);
        });
    }

    Result<void> set_page_zoom(Window& window, double zoom) override
    {
        auto [view, state] = TRY(lookup(window));
        // Written as a negation so that NaN, which compares false, is refused along with zero and
        // negatives; the second test refuses infinity. The old zoom stays in force on failure.
        if (!(zoom > 0) || !std::isfinite(zoom))
            return Error("zoom level must be positive");
        state->page = zoom;
        apply_zoom(view, *state);
        return {};
    }

    Result<void> reset_magnification(Window& window) override
    {
        auto [view, state] = TRY(lookup(window));
        // The page factor is kept, so the view returns to the level set by set_page_zoom().
        state->magnification = 1.0;
        apply_zoom(view, *state);
        return {};
    }

    Result<void> enable_pinch(Window& window) override
    {
        auto [view, state] = TRY(lookup(window));
        (void)view;
        // Takes effect from the next pinch event, since the handler reads the flag each time.
        state->pinch_enabled = true;
        return {};
    }

private:
    // Shared gate of the public methods: on success both pointers are non-null. They are borrowed
    // from the view and should not be kept beyond the call.
    static Result<std::pair<WebKitWebView*, ZoomState*>> lookup(Window& window)
    {
        auto* native = gtk_window_of(window);
        GtkWebView* web_view = native ? native->gtk_web_view() : nullptr;
        if (!native || !native->native_widget() || !web_view || !web_view->native())
            return Error("window `" + window.label() + "` has no web view");
        ZoomState* state = zoom_state(web_view->native());
        if (!state)
            return Error("window `" + window.label() + "` was created before page zoom was set up");
        return std::pair { web_view->native(), state };
    }
};

} // namespace

std::string gtk_accelerator_for(std::string_view accelerator)
{
    std::string modifiers;
    std::string key;
    size_t start = 0;
    // The bound includes the end, so a text ending in one plus, such as "Ctrl+", takes one more
    // turn with an empty part and is refused below for having no key.
    while (start <= accelerator.size()) {
        size_t plus = accelerator.find('+', start);
        // A trailing "+" is the key itself ("CmdOrCtrl++").
        if (plus == start && plus + 1 == accelerator.size())
            plus = std::string_view::npos;
        std::string_view part
            = accelerator.substr(start, plus == std::string_view::npos ? std::string_view::npos : plus - start);
        if (plus == std::string_view::npos) {
            key = std::string(part);
            break;
        }
        // Names are matched exactly, case included. An unknown one makes the whole result empty
        // instead of being dropped, which would bind a different shortcut.
        if (part == "CmdOrCtrl" || part == "Ctrl" || part == "Control")
            modifiers += "<Primary>";
        else if (part == "Shift")
            modifiers += "<Shift>";
        else if (part == "Alt")
            modifiers += "<Alt>";
        else
            return {};
        start = plus + 1;
    }
    // GTK looks keys up by keysym name, so these signs need their names and a single letter its
    // lower-case form. Longer names such as "F5" pass unchanged.
    if (key == "=")
        key = "equal";
    else if (key == "-")
        key = "minus";
    else if (key == "+")
        key = "plus";
    else if (key.size() == 1)
        key[0] = ascii_lower(key[0]);
    if (key.empty())
        return {};
    return modifiers + key;
}

std::unique_ptr<MenuBarService> create_menu_bar_service(App& app)
{
    return std::make_unique<GtkMenuBarService>(app);
}

// Call this before creating web views: the setup it registers is what gives a view its zoom state.
std::unique_ptr<PageZoomControl> create_page_zoom_control(App& app)
{
    return std::make_unique<GtkPageZoomControl>(app);
}

} // namespace orr::platform::linux_gtk
