// The AT-SPI back-end's two translation tables, checked without a bus.
#include "platform/linux/atspi_events.h"
#include "platform/linux/atspi_roles.h"

#include "pelloch_ax/observer.h"

#include <atspi/atspi-constants.h>
#include <gtest/gtest.h>

namespace orr::platform::linux_backend {
namespace {

// Packs states into one mask, the form mac_role takes as its second argument. A state's enum value
// is its bit position: EDITABLE (7) with SINGLE_LINE (26) sets bits 7 and 26. An empty list gives
// 0, the same as a role with no states.
std::uint64_t with(std::initializer_list<AtspiStateType> states)
{
    std::uint64_t set = 0;
    // The one is widened to 64 bits before the shift because the enum has values above 31, which
    // an int could not hold. A repeated state changes nothing, since the bits are or-ed in.
    for (AtspiStateType state : states)
        set |= std::uint64_t(1) << state;
    return set;
}

// Each row is one call of mac_role. Where a role occurs in several rows, the states or the parent
// decide between the answers, so such rows have to be changed together.
TEST(RoleMap, AtspiRolesInTheMacVocabulary)
{
    struct Case {
        AtspiRole role;
        std::uint64_t states;
        // Empty means that no parent role is known. A menu with no known parent is expected to be
        // a plain AXMenu; only a menu bar above it makes it AXMenuBarItem.
        std::optional<std::uint32_t> parent;
        const char* mac;
    };
    // The pairs to watch: a combo box is AXComboBox when editable and AXPopUpButton otherwise, a
    // toggle button is AXDisclosureTriangle when expandable and AXCheckBox otherwise, and text is
    // AXTextField or AXTextArea by its line state.
    const Case cases[] = {
        { ATSPI_ROLE_PUSH_BUTTON, 0, {}, "AXButton" },
        { ATSPI_ROLE_PUSH_BUTTON_MENU, 0, {}, "AXMenuButton" },
        { ATSPI_ROLE_MENU_ITEM, 0, {}, "AXMenuItem" },
        { ATSPI_ROLE_CHECK_MENU_ITEM, 0, {}, "AXMenuItem" },
        { ATSPI_ROLE_RADIO_MENU_ITEM, 0, {}, "AXMenuItem" },
        { ATSPI_ROLE_MENU, 0, ATSPI_ROLE_MENU_BAR, "AXMenuBarItem" },
        { ATSPI_ROLE_MENU, 0, ATSPI_ROLE_MENU, "AXMenu" },
        { ATSPI_ROLE_MENU, 0, {}, "AXMenu" },
        { ATSPI_ROLE_COMBO_BOX, with({ ATSPI_STATE_EDITABLE }), {}, "AXComboBox" },
        { ATSPI_ROLE_COMBO_BOX, 0, {}, "AXPopUpButton" },
        { ATSPI_ROLE_CHECK_BOX, 0, {}, "AXCheckBox" },
        { ATSPI_ROLE_RADIO_BUTTON, 0, {}, "AXRadioButton" },
        { ATSPI_ROLE_LINK, 0, {}, "AXLink" },
        { ATSPI_ROLE_ENTRY, 0, {}, "AXTextField" },
        { ATSPI_ROLE_PASSWORD_TEXT, 0, {}, "AXTextField" },
        { ATSPI_ROLE_TEXT, with({ ATSPI_STATE_SINGLE_LINE, ATSPI_STATE_EDITABLE }), {}, "AXTextField" },
        { ATSPI_ROLE_TEXT, with({ ATSPI_STATE_MULTI_LINE }), {}, "AXTextArea" },
        { ATSPI_ROLE_PAGE_TAB, 0, {}, "AXTab" },
        { ATSPI_ROLE_TABLE_CELL, 0, {}, "AXCell" },
        { ATSPI_ROLE_IMAGE, 0, {}, "AXImage" },
        { ATSPI_ROLE_ICON, 0, {}, "AXImage" },
        { ATSPI_ROLE_SLIDER, 0, {}, "AXSlider" },
        { ATSPI_ROLE_TOGGLE_BUTTON, with({ ATSPI_STATE_EXPANDABLE }), {}, "AXDisclosureTriangle" },
        { ATSPI_ROLE_TOGGLE_BUTTON, 0, {}, "AXCheckBox" },
        { ATSPI_ROLE_TOOL_BAR, 0, {}, "AXToolbar" },
        { ATSPI_ROLE_SPIN_BUTTON, 0, {}, "AXIncrementor" },
        { ATSPI_ROLE_TREE, 0, {}, "AXOutline" },
        { ATSPI_ROLE_TREE_TABLE, 0, {}, "AXOutline" },
        { ATSPI_ROLE_TABLE_ROW, 0, {}, "AXRow" },
        { ATSPI_ROLE_LIST_ITEM, 0, {}, "AXRow" },
        { ATSPI_ROLE_TREE_ITEM, 0, {}, "AXRow" },
        { ATSPI_ROLE_LABEL, 0, {}, "AXStaticText" },
        { ATSPI_ROLE_STATIC, 0, {}, "AXStaticText" },
        // Everything else: the role's own name, never in a search table.
        { ATSPI_ROLE_FRAME, 0, {}, "AXFrame" },
        { ATSPI_ROLE_PANEL, 0, {}, "AXPanel" },
        { ATSPI_ROLE_APPLICATION, 0, {}, "AXApplication" },
        { ATSPI_ROLE_PAGE_TAB_LIST, 0, {}, "AXPageTabList" },
        { ATSPI_ROLE_DOCUMENT_WEB, 0, {}, "AXDocumentWeb" },
    };
    for (const Case& c : cases) {
        // The expected name labels a failure; rows that share one, such as the three for
        // AXMenuItem, are told apart only by the values printed.
        SCOPED_TRACE(c.mac);
        EXPECT_EQ(mac_role(c.role, c.states, c.parent), c.mac);
    }
    // A number past the end of the enum, as a newer toolkit might send, must get a fixed name. The
    // call also leaves out states and parent, so both need default values.
    EXPECT_EQ(mac_role(ATSPI_ROLE_LAST_DEFINED + 7), "AXUnknown");
}

// These two predicates have to agree with the table above. If role_needs_states said false for a
// combo box, a caller relying on it would pass 0 and an editable one would come out as
// AXPopUpButton.
TEST(RoleMap, OnlyStateDependentRolesAskForStatesOrTheirParent)
{
    EXPECT_TRUE(role_needs_states(ATSPI_ROLE_COMBO_BOX));
    EXPECT_TRUE(role_needs_states(ATSPI_ROLE_TEXT));
    EXPECT_TRUE(role_needs_states(ATSPI_ROLE_TOGGLE_BUTTON));
    EXPECT_FALSE(role_needs_states(ATSPI_ROLE_PUSH_BUTTON));
    // Only the menu itself depends on what is above it; a menu item is AXMenuItem under any
    // parent.
    EXPECT_TRUE(role_needs_parent_role(ATSPI_ROLE_MENU));
    EXPECT_FALSE(role_needs_parent_role(ATSPI_ROLE_MENU_ITEM));
}

// Runs over the shared list instead of a copy, so a notification added there without an event type
// fails here.
TEST(EventMap, EveryObservedNotificationHasEventTypes)
{
    for (std::string_view name : pelloch_ax::observed_notifications) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(event_types_for(name).empty());
    }
    // A name without event types gives an empty list, which is what makes the check in the loop
    // meaningful.
    EXPECT_TRUE(event_types_for("AXAnnouncementRequested").empty());
}

// The reverse direction: one signal, given by interface, member, detail and detail1, yields the
// notifications it stands for, or an empty list when it stands for none.
TEST(EventMap, SignalsStandForTheirNotifications)
{
    using Names = std::vector<std::string_view>;
    const std::string_view object = "org.a11y.atspi.Event.Object";
    const std::string_view window = "org.a11y.atspi.Event.Window";
    struct Case {
        std::string_view interface, member, detail;
        // For StateChanged this is the new value of the state, 1 for set and 0 for cleared, so
        // only the row with 1 reports a focus change.
        int detail1;
        Names names;
    };
    // "remove" and "remove/system" must give the same answer, so the detail cannot simply be
    // compared whole with "remove".
    const Case cases[] = {
        { object, "StateChanged", "focused", 1, { "AXFocusedUIElementChanged" } },
        { object, "StateChanged", "focused", 0, {} }, // the focus leaving counts with its arrival
        { object, "StateChanged", "focusable", 1, {} },
        { object, "StateChanged", "checked", 1, {} },
        { window, "Activate", "", 0, { "AXFocusedWindowChanged", "AXMainWindowChanged" } },
        { window, "Create", "", 0, { "AXWindowCreated" } },
        { window, "Destroy", "", 0, { "AXUIElementDestroyed" } },
        { object, "ChildrenChanged", "remove", 3, { "AXUIElementDestroyed" } },
        { object, "ChildrenChanged", "remove/system", 3, { "AXUIElementDestroyed" } },
        { object, "ChildrenChanged", "add", 3, {} },
        { object, "PropertyChange", "accessible-value", 0, { "AXValueChanged" } },
        { object, "TextChanged", "insert", 0, { "AXValueChanged" } },
        { object, "PropertyChange", "accessible-name", 0, { "AXTitleChanged" } },
        { object, "PropertyChange", "accessible-description", 0, {} },
        { object, "TextSelectionChanged", "", 0, { "AXSelectedTextChanged" } },
        { object, "SelectionChanged", "", 0, { "AXSelectedChildrenChanged" } },
        { object, "RowInserted", "", 0, { "AXRowCountChanged" } },
        { object, "RowDeleted", "", 0, { "AXRowCountChanged" } },
        { object, "BoundsChanged", "", 0, { "AXLayoutChanged" } },
        { object, "VisibleDataChanged", "", 0, { "AXLayoutChanged" } },
        { window, "Create", "", 0, { "AXWindowCreated" } },
        { object, "Create", "", 0, {} }, // the member belongs to the window interface only
        { "org.a11y.atspi.Event.Focus", "Focus", "", 0, {} },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.member) + " " + std::string(c.detail));
        // Vectors compare in order: Activate has to give AXFocusedWindowChanged first and
        // AXMainWindowChanged second.
        EXPECT_EQ(notifications_for(c.interface, c.member, c.detail, c.detail1), c.names);
    }
}

} // namespace
} // namespace orr::platform::linux_backend
