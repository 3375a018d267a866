// The application's menu bar, as data, and the service that puts it above a window.
//
// Who calls: the set-up hook, once, for the main window. Thread: main thread only; item
// activations arrive on the main thread.
//
// Items with an id are the application's own: activating one hands the id to the handler.
// Items with a role are the platform's standard items: the back-end carries them out itself
// (About shows the About panel from AboutInfo; Edit items act on the focused web view).
#pragma once

#include "core/result.h"

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orr::platform {

class Window;

enum class MenuRole {
    None,
    About,
    Services,
    Hide,
    HideOthers,
    Quit,
    CloseWindow,
    Undo,
    Redo,
    Cut,
    Copy,
    Paste,
    SelectAll,
    Minimize,
    Maximize,
};

// A standard item's name ("Hide Others"); empty for None. The back-end's title adds the
// application's name to About, Hide and Quit ("Quit Pelloch").
constexpr std::string_view menu_role_name(MenuRole role)
{
    switch (role) {
    case MenuRole::About:
        return "About";
    case MenuRole::Services:
        return "Services";
    case MenuRole::Hide:
        return "Hide";
    case MenuRole::HideOthers:
        return "Hide Others";
    case MenuRole::Quit:
        return "Quit";
    case MenuRole::CloseWindow:
        return "Close Window";
    case MenuRole::Undo:
        return "Undo";
    case MenuRole::Redo:
        return "Redo";
    case MenuRole::Cut:
        return "Cut";
    case MenuRole::Copy:
        return "Copy";
    case MenuRole::Paste:
        return "Paste";
    case MenuRole::SelectAll:
        return "Select All";
    case MenuRole::Minimize:
        return "Minimize";
    case MenuRole::Maximize:
        return "Maximize";
    case MenuRole::None:
        break;
    }
    return {};
}

struct MenuItem {
    bool separator = false;
    std::string id; // an application item; empty for a standard item or a separator
    std::string label; // empty for a standard item: the back-end's own title
    MenuRole role = MenuRole::None;
    bool enabled = true;
    // "CmdOrCtrl+=" style: Ctrl on Linux. Empty: none.
    std::string accelerator;
    // A bound accelerator acts from the keyboard; an unbound one is only shown beside the label,
    // so the key reaches the page (the Edit keys, which WebKit and the page handle themselves).
    bool bind_accelerator = false;
    // More keys that act as the bound accelerator does, never shown ("CmdOrCtrl++" beside
    // "CmdOrCtrl+=", whose shifted key is the plus).
    std::vector<std::string> more_accelerators;

    bool operator==(const MenuItem&) const = default;
};

struct Submenu {
    std::string title;
    std::vector<MenuItem> items;
    bool operator==(const Submenu&) const = default;
};

struct MenuBarModel {
    std::vector<Submenu> menus;
    bool operator==(const MenuBarModel&) const = default;
};

struct AboutInfo {
    std::string name;
    std::string version;
    std::optional<std::string> credits;
    bool operator==(const AboutInfo&) const = default;
};

class MenuBarService {
public:
    virtual ~MenuBarService() = default;
    // Builds the menu bar and puts it above the window's web view. `on_item` receives the id of
    // every application item activated.
    virtual Result<void> install(Window& window, const MenuBarModel& model, const AboutInfo& about,
        std::function<void(std::string_view id)> on_item)
        = 0;
};

// Page zoom and pinch magnification of web views. The zoom a web view shows is its page zoom
// times its magnification; the two change independently.
class PageZoomControl {
public:
    virtual ~PageZoomControl() = default;
    // Sets the page zoom of the window's web view.
    virtual Result<void> set_page_zoom(Window& window, double zoom) = 0;
    // Sets the window's pinch magnification back to 1.
    virtual Result<void> reset_magnification(Window& window) = 0;
    // From now on a touchpad pinch on the window's web view changes its magnification. The pinch
    // of every other web view does nothing.
    virtual Result<void> enable_pinch(Window& window) = 0;
};

} // namespace orr::platform
