// Reads of one accessible object over the accessibility bus, shared by the element search and
// the browser page reader: its role, its states, a string or integer property, its children, and
// the toolkit's own search below it (the Collection interface).
//
// Accessibility thread only (atspi_bus.h); each read is one bounded round trip and answers none
// on any failure.
#pragma once

#include "platform/linux/atspi_bus.h"

#include <atspi/atspi-constants.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace orr::platform::linux_backend {

inline constexpr const char* accessible_interface = "org.a11y.atspi.Accessible";

// An "(so)" reference; none for the null object.
std::optional<AccessibleRef> reference(GVariant* value);
// The 64-bit state set (bit n = state n).
std::optional<std::uint64_t> states_of(AtspiBus& bus, const AccessibleRef& object);
bool has_state(std::uint64_t states, AtspiStateType state);
std::optional<std::uint32_t> role_number(AtspiBus& bus, const AccessibleRef& object);
std::optional<std::string> string_property(
    AtspiBus& bus, const AccessibleRef& object, const char* interface, const char* name);
std::optional<int> int_property(AtspiBus& bus, const AccessibleRef& object, const char* interface, const char* name);
// Every child, in order (unreadable entries left out); none when the list cannot be read.
std::optional<std::vector<AccessibleRef>> children_of(AtspiBus& bus, const AccessibleRef& object);

// Up to `count` descendants of `root` (in document order) that have every state in `states` and,
// when `role` is given, that role; none when the toolkit offers no such search.
std::optional<std::vector<AccessibleRef>> matching_descendants(
    AtspiBus& bus, const AccessibleRef& root, std::uint64_t states, std::optional<AtspiRole> role, int count);

} // namespace orr::platform::linux_backend
