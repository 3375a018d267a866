// The agent's screenshots: the display under the pointer (capture_screenshot, for the summon's
// background task and recapture_context) and every active display (capture_all_screens, the body
// of capture_screen_only), with the agent's own island and companion windows left out.
//
// Both read the two window numbers once, at their start, and keep what they read. Each picture
// goes through a PNG file, the shrinking step and Base64; the files are private to this user,
// unique to one capture and removed once read, so overlapping captures never see each other's
// pictures. Both block for the whole capture (run them on the blocking pool or a command's
// task) and never fail: every outcome is a status word, with "[Agent] " lines on stderr.
#pragma once

#include "agent/agent_state.h"
#include "core/json.h"
#include "platform/api/capture_files.h"
#include "platform/api/screen.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace orr::agent {

namespace screenshot_status {
inline constexpr std::string_view captured = "captured";
inline constexpr std::string_view failed = "failed";
inline constexpr std::string_view partial = "partial";
inline constexpr std::string_view permission_denied = "permission_denied";
} // namespace screenshot_status

// Longer side, in pixels, of the pictures handed on.
inline constexpr uint32_t screenshot_size_limit = 1280;
inline constexpr uint32_t all_screens_size_limit = 1568;

struct Screenshot {
    std::optional<std::string> base64;
    std::string status; // "captured" (with base64), "failed", "permission_denied"

    bool operator==(const Screenshot&) const = default;
};

struct ScreenEntry {
    std::string base64;
    uint32_t width = 0; // of the picture before shrinking
    uint32_t height = 0;
    uint32_t index = 0; // position among the entries made
    bool is_cursor_display = false;

    bool operator==(const ScreenEntry&) const = default;
};

struct AllScreens {
    std::vector<ScreenEntry> screens;
    std::string status; // "captured", "partial", "permission_denied"
};

struct ScreenCapture {
    platform::ScreenSource& screen;
    platform::CaptureFiles& files;
    const AgentFlags& flags; // the island's and the companion's window numbers
};

Screenshot capture_screenshot(const ScreenCapture& capture);
AllScreens capture_all_screens(const ScreenCapture& capture);

// The reply of capture_screen_only: {"screens":[...],"screenshot_status":...}.
json all_screens_reply(const AllScreens& all);

} // namespace orr::agent
