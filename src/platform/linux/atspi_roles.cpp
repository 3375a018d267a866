#include "platform/linux/atspi_roles.h"

#include <atspi/atspi.h>

#include <cctype>

namespace orr::platform::linux_backend {

namespace {

struct RoleName {
    AtspiRole role;
    const char* mac;
};

// Roles with a counterpart of their own. Roles handled by state or parent are not listed here.
constexpr RoleName fixed_roles[] = {
    { ATSPI_ROLE_PUSH_BUTTON, "AXButton" },
    { ATSPI_ROLE_PUSH_BUTTON_MENU, "AXMenuButton" },
    { ATSPI_ROLE_MENU_ITEM, "AXMenuItem" },
    { ATSPI_ROLE_CHECK_MENU_ITEM, "AXMenuItem" },
    { ATSPI_ROLE_RADIO_MENU_ITEM, "AXMenuItem" },
    { ATSPI_ROLE_CHECK_BOX, "AXCheckBox" },
    { ATSPI_ROLE_RADIO_BUTTON, "AXRadioButton" },
    { ATSPI_ROLE_LINK, "AXLink" },
    { ATSPI_ROLE_ENTRY, "AXTextField" },
    { ATSPI_ROLE_PASSWORD_TEXT, "AXTextField" },
    { ATSPI_ROLE_PAGE_TAB, "AXTab" },
    { ATSPI_ROLE_TABLE_CELL, "AXCell" },
    { ATSPI_ROLE_IMAGE, "AXImage" },
    { ATSPI_ROLE_ICON, "AXImage" },
    { ATSPI_ROLE_SLIDER, "AXSlider" },
    { ATSPI_ROLE_TOOL_BAR, "AXToolbar" },
    { ATSPI_ROLE_SPIN_BUTTON, "AXIncrementor" },
    { ATSPI_ROLE_TREE, "AXOutline" },
    { ATSPI_ROLE_TREE_TABLE, "AXOutline" },
    { ATSPI_ROLE_TABLE_ROW, "AXRow" },
    { ATSPI_ROLE_LIST_ITEM, "AXRow" },
    { ATSPI_ROLE_TREE_ITEM, "AXRow" },
    { ATSPI_ROLE_LABEL, "AXStaticText" },
    { ATSPI_ROLE_STATIC, "AXStaticText" },
};

bool has(std::uint64_t states, AtspiStateType state)
{
    return (states >> static_cast<unsigned>(state)) & 1u;
}

// "push button" -> "AXPushButton"; the name comes from the role's own enumeration nick.
std::string generic_name(std::uint32_t role)
{
    gchar* name = role < ATSPI_ROLE_LAST_DEFINED ? atspi_role_get_name(static_cast<AtspiRole>(role)) : nullptr;
    std::string out = "AX";
    if (!name)
        return out + "Unknown";
    bool upper = true;
    for (const char* p = name; *p; ++p) {
        if (*p == ' ' || *p == '-' || *p == '_') {
            upper = true;
            continue;
        }
        out.push_back(upper ? static_cast<char>(std::toupper(static_cast<unsigned char>(*p))) : *p);
        upper = false;
    }
    g_free(name);
    return out;
}

} // namespace

bool role_needs_states(std::uint32_t role)
{
    return role == ATSPI_ROLE_COMBO_BOX || role == ATSPI_ROLE_TEXT || role == ATSPI_ROLE_TOGGLE_BUTTON;
}

bool role_needs_parent_role(std::uint32_t role)
{
    return role == ATSPI_ROLE_MENU;
}

std::string mac_role(std::uint32_t role, std::uint64_t states, std::optional<std::uint32_t> parent_role)
{
    for (const RoleName& entry : fixed_roles) {
        if (static_cast<std::uint32_t>(entry.role) == role)
            return entry.mac;
    }
    switch (role) {
    case ATSPI_ROLE_COMBO_BOX:
        return has(states, ATSPI_STATE_EDITABLE) ? "AXComboBox" : "AXPopUpButton";
    case ATSPI_ROLE_TEXT:
        return has(states, ATSPI_STATE_SINGLE_LINE) ? "AXTextField" : "AXTextArea";
    case ATSPI_ROLE_TOGGLE_BUTTON:
        // GTK's expander is a toggle button that can expand; other toggle buttons hold a state.
        return has(states, ATSPI_STATE_EXPANDABLE) ? "AXDisclosureTriangle" : "AXCheckBox";
    case ATSPI_ROLE_MENU:
        if (parent_role == static_cast<std::uint32_t>(ATSPI_ROLE_MENU_BAR))
            return "AXMenuBarItem";
        break;
    default:
        break;
    }
    return generic_name(role);
}

} // namespace orr::platform::linux_backend
