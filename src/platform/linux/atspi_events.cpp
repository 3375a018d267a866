/*
 * Translates between notification names and AT-SPI events in both directions, from a single table.
 * One function lists the event types behind a name; the other takes the parts of a received signal
 * and returns the names that have a matching type. The relation is many to many: a name can rest
 * on several event types, and one window activation yields two names. The table is not changed
 * once built, so lookups share no mutable state.
 */
#include "platform/linux/atspi_events.h"

#include <utility>

namespace orr::platform::linux_backend {

namespace {

constexpr std::string_view object_events = "org.a11y.atspi.Event.Object";
constexpr std::string_view window_events = "org.a11y.atspi.Event.Window";

// The final true asks for a nonzero detail1, so a focus loss, sent with 0, matches nothing.
const AtspiEventType focused { "object:state-changed:focused", object_events, "StateChanged", "focused", true };
const AtspiEventType window_activate { "window:activate", window_events, "Activate", "", false };
const AtspiEventType window_create { "window:create", window_events, "Create", "", false };
const AtspiEventType window_destroy { "window:destroy", window_events, "Destroy", "", false };
const AtspiEventType child_removed { "object:children-changed:remove", object_events, "ChildrenChanged", "remove",
    false };
const AtspiEventType value_changed { "object:property-change:accessible-value", object_events, "PropertyChange",
    "accessible-value", false };
const AtspiEventType text_changed { "object:text-changed", object_events, "TextChanged", "", false };
const AtspiEventType name_changed { "object:property-change:accessible-name", object_events, "PropertyChange",
    "accessible-name", false };
const AtspiEventType text_selection { "object:text-selection-changed", object_events, "TextSelectionChanged", "",
    false };
const AtspiEventType selection { "object:selection-changed", object_events, "SelectionChanged", "", false };
const AtspiEventType row_inserted { "object:row-inserted", object_events, "RowInserted", "", false };
const AtspiEventType row_deleted { "object:row-deleted", object_events, "RowDeleted", "", false };
const AtspiEventType bounds { "object:bounds-changed", object_events, "BoundsChanged", "", false };
const AtspiEventType visible_data { "object:visible-data-changed", object_events, "VisibleDataChanged", "", false };

const std::vector<std::pair<std::string_view, std::vector<AtspiEventType>>>& table()
{
    // Built on the first call from copies of the constants above. It lives until the process ends,
    // so references and names taken from it stay valid after a lookup.
    static const std::vector<std::pair<std::string_view, std::vector<AtspiEventType>>> rows {
        { "AXFocusedUIElementChanged", { focused } },
        { "AXFocusedWindowChanged", { window_activate } },
        { "AXMainWindowChanged", { window_activate } },
        { "AXWindowCreated", { window_create } },
        { "AXUIElementDestroyed", { window_destroy, child_removed } },
        { "AXValueChanged", { value_changed, text_changed } },
        { "AXTitleChanged", { name_changed } },
        { "AXSelectedTextChanged", { text_selection } },
        { "AXSelectedChildrenChanged", { selection } },
        { "AXRowCountChanged", { row_inserted, row_deleted } },
        { "AXLayoutChanged", { bounds, visible_data } },
    };
    return rows;
}

bool matches(const AtspiEventType& type, std::string_view interface, std::string_view member, std::string_view detail,
    int detail1)
{
    if (type.interface != interface || type.member != member)
        return false;
    // The first argument carries the minor part, with a sub-detail after '/' ("remove/system").
    if (!type.detail.empty()) {
        if (!detail.starts_with(type.detail))
            return false;
        // Guards against a longer word with the same start: for "remove", the detail
        // "remove/system" leaves "/system" and passes, while "removed" leaves "d" and fails.
        std::string_view rest = detail.substr(type.detail.size());
        if (!rest.empty() && rest.front() != '/' && rest.front() != ':')
            return false;
    }
    return !type.only_when_gained || detail1 != 0;
}

} // namespace

const std::vector<AtspiEventType>& event_types_for(std::string_view notification)
{
    // An unknown name gets this shared empty list, since the function returns a reference and
    // needs an object that outlives the call.
    static const std::vector<AtspiEventType> none;
    for (const auto& [name, types] : table()) {
        if (name == notification)
            return types;
    }
    return none;
}

std::vector<std::string_view> notifications_for(
    std::string_view interface, std::string_view member, std::string_view detail, int detail1)
{
    std::vector<std::string_view> out;
    for (const auto& [name, types] : table()) {
        for (const AtspiEventType& type : types) {
            if (matches(type, interface, member, detail, detail1)) {
                out.push_back(name);
                // One matching type is enough, so a name appears at most once per signal. An
                // "Activate" window event gives AXFocusedWindowChanged and then
                // AXMainWindowChanged, in table order.
                break;
            }
        }
    }
    return out;
}

} // namespace orr::platform::linux_backend
