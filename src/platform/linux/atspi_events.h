// Which AT-SPI events stand for which of the observer's accessibility notifications.
//
// One table: each notification name ("AXWindowCreated") maps to the AT-SPI event types that mean
// it ("window:create"). An event that matches several notifications counts once for each, as a
// window activation on macOS sends both the focused- and the main-window notification. Pure.
#pragma once

#include <string_view>
#include <vector>

namespace orr::platform::linux_backend {

struct AtspiEventType {
    std::string_view registry_name; // as registered with the registry: "object:state-changed:focused"
    std::string_view interface; // D-Bus interface of the signal: "org.a11y.atspi.Event.Object"
    std::string_view member; // "StateChanged"
    std::string_view detail; // prefix of the signal's first argument; empty: any
    bool only_when_gained; // a state change counts only when the state was gained
};

// The event types of one notification; empty for a name the table does not know.
const std::vector<AtspiEventType>& event_types_for(std::string_view notification);

// The notifications one received signal stands for, in the observer's order.
std::vector<std::string_view> notifications_for(
    std::string_view interface, std::string_view member, std::string_view detail, int detail1);

} // namespace orr::platform::linux_backend
