// The search's four fixed tables, built once on first use and never changed.
//
// Membership is exact, case-sensitive text equality (the tables hold NFC text). The browser list
// holds the macOS bundle identifiers and, after them, the identities Linux desktops give the same
// browsers, so a browser in front is sent to text recognition on either system.
#pragma once

#include <string>
#include <string_view>
#include <unordered_set>

namespace orr::pelloch_ax {

using TextSet = std::unordered_set<std::string_view>;

// Roles whose elements can become candidates (25).
const TextSet& actionable_roles();
// Roles that earn the control bonus (15).
const TextSet& control_roles();
// Applications that are never walked: their pages are searched by text recognition.
const TextSet& browser_bundles();
// Words that never count as core tokens (57).
const TextSet& stopwords();

} // namespace orr::pelloch_ax
