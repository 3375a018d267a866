// The permission commands: the report, the probe sequence that makes the system ask, and the
// settings panes; every probe result goes to the debug log.
//
// Everything here may wait on the system (the accessibility bus, the X server, a child process),
// so the commands run it on workers; the main thread only hands work over. The screen-capture
// probe's file lives in the session's private folder, not in /tmp.
#pragma once

#include "agent/debug_log.h"
#include "core/json.h"
#include "core/result.h"
#include "platform/api/permissions.h"
#include "platform/api/process.h"

#include <string>
#include <string_view>

namespace orr::agent {

inline constexpr std::string_view screen_recording_settings_url
    = "x-apple.systempreferences:com.apple.preference.security?Privacy_ScreenCapture";
inline constexpr std::string_view accessibility_settings_url
    = "x-apple.systempreferences:com.apple.preference.security?Privacy_Accessibility";

struct PermissionServices {
    platform::Permissions* permissions = nullptr;
    platform::ProcessRunner* processes = nullptr;
    const DebugLog* log = nullptr;
    std::string screencapture_program = "/usr/sbin/screencapture";
    std::string probe_file; // in the private directory; empty when there is none
};

// {accessibility, platform_supported: true, screen_recording}, keys sorted; one debug line.
json check_macos_permissions(const PermissionServices& services);

// The probes in their order, each result a debug line, from "check_accessibility ENTER" to
// "check_accessibility EXIT". Waits for the screen-capture child.
void check_accessibility(const PermissionServices& services);

// Null, or the system's text when the settings could not be opened.
Result<json> open_settings_pane(const PermissionServices& services, std::string_view url);

} // namespace orr::agent
