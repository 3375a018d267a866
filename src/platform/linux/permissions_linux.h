// The privacy permissions on a Linux desktop.
//
// Accessibility: the X server offers XTest (what the synthetic copy needs; the element search
// reports a missing accessibility bus on its own); the prompting form first switches the session's accessibility
// on (org.a11y.Status IsEnabled), which makes browsers and other toolkits expose their trees.
// Screen capture needs no permission on X11: it is granted when the screen can be read at all.
// Both are asked on display connections of their own, never behind the accessibility thread.
// There is no screen-capture framework class to look up. Settings panes open in the desktop's
// settings application (GNOME's), started like any program; where it is missing, the start fails
// with the system's text.
#pragma once

#include "platform/api/accessibility_trust.h"
#include "platform/api/permissions.h"
#include "platform/api/process.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace orr::platform::linux_backend {

// The program and arguments that show the pane a macOS settings URL names; none for other URLs.
std::optional<std::vector<std::string>> settings_command(const std::string& url);

// Both must outlive the result.
std::unique_ptr<Permissions> make_permissions(ProcessRunner& processes, AccessibilityTrust& trust);

} // namespace orr::platform::linux_backend
