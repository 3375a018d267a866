// AT-SPI roles in the macOS role vocabulary the accessibility module keeps.
//
// One table maps the roles that have a counterpart ("push button" is AXButton); a few roles
// depend on the element's states or its parent (a combo box is an AXPopUpButton unless it is
// editable, a menu in a menu bar is an AXMenuBarItem); every other role becomes "AX" and its AT-SPI
// name in CamelCase ("AXFrame", "AXPanel"), which no search table holds. Pure functions.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace orr::platform::linux_backend {

// What mac_role needs beyond the role for this role: its states, its parent's role, or nothing.
bool role_needs_states(std::uint32_t atspi_role);
bool role_needs_parent_role(std::uint32_t atspi_role);

// `states` is the 64-bit AT-SPI state set (bit n = state n).
std::string mac_role(
    std::uint32_t atspi_role, std::uint64_t states = 0, std::optional<std::uint32_t> parent_role = std::nullopt);

} // namespace orr::platform::linux_backend
