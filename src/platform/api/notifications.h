// Desktop notifications as the desktop's notification service shows them, and the tray icon.
//
// Thread: main thread only; the listeners are called on the main thread.
#pragma once

#include "core/result.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orr::platform {

struct DesktopNotification {
    // The application's own name for it; a later one with the same identifier replaces it.
    std::string identifier;
    std::string title;
    std::optional<std::string> subtitle;
    std::string body;
    bool operator==(const DesktopNotification&) const = default;
};

class NotificationCenter {
public:
    virtual ~NotificationCenter() = default;
    // Whether notifications can be posted at all (on Linux: a session bus is reachable).
    virtual bool available() = 0;
    // Shows the notification, replacing the one shown with the same identifier. A failure of the
    // notification service is not observed.
    virtual void deliver(const DesktopNotification& notification) = 0;
    // Takes the notifications off the screen and out of the service's history.
    virtual void remove(const std::vector<std::string>& identifiers) = 0;
    // `clicked`: the user chose the notification (its default action). `gone`: it was dismissed
    // or removed and is no longer delivered (an expired banner stays in the service's history).
    virtual void set_listeners(std::function<void(const std::string& identifier)> clicked,
        std::function<void(const std::string& identifier)> gone)
        = 0;
};

enum class TrayButton { Left, Right, Middle };
enum class TrayButtonState { Up, Down };

struct TrayEvent {
    enum class Kind { Click, DoubleClick, Enter, Move, Leave } kind = Kind::Click;
    TrayButton button = TrayButton::Left;
    TrayButtonState state = TrayButtonState::Up;
};

struct TrayMenuEntry {
    std::string id;
    std::string label;
    bool operator==(const TrayMenuEntry&) const = default;
};

struct TraySpec {
    std::string id;
    // 32 x 32 RGBA rows, top to bottom.
    std::vector<std::uint8_t> icon_rgba;
    std::string tooltip;
    std::vector<TrayMenuEntry> menu;
};

class TrayService {
public:
    virtual ~TrayService() = default;
    // Creates the tray icon for the life of the process. `on_menu` gets the id of the menu entry
    // chosen, `on_event` the clicks on the icon that the desktop reports.
    virtual Result<void> create(const TraySpec& spec, std::function<void(std::string_view id)> on_menu,
        std::function<void(const TrayEvent& event)> on_event)
        = 0;
};

} // namespace orr::platform
