// The built-in application configuration: product, windows, development and bundle settings,
// plugin settings, package information and the bundle's metadata keys.
//
// Everything here is a literal of the executable (or a value fixed at configure time, see
// build_constants.h); nothing is read from disk or the environment. Start-up reads it once.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace orr::context {

inline constexpr std::string_view kProductName = "Pelloch (Orrivale)";
inline constexpr std::string_view kVersion = "0.6.16";
inline constexpr std::string_view kIdentifier = "com.orrivale.app";
// Development builds load the interface from this server instead of the asset table.
inline constexpr std::string_view kDevUrl = "http://localhost:1420/";
inline constexpr std::string_view kFrontendDist = "../frontend/dist";
inline constexpr std::string_view kBundleVersion = "20261105052610";

// A configured window; fields not listed take the framework's defaults, which are spelled out
// here so the window host does not have to guess them.
struct WindowConfig {
    std::string_view label;
    std::string_view url; // application-relative, served from the asset table
    std::string_view title;
    uint32_t width; // inner size, logical pixels
    uint32_t height;
    bool resizable = true;
    bool maximizable = true;
    bool minimizable = true;
    bool closable = true;
    bool decorated = true;
    bool shadow = true;
    bool visible = true;
    bool focused = true;
    bool fullscreen = false;
    bool maximized = false;
    bool transparent = false;
    bool always_on_top = false;
    bool always_on_bottom = false;
    bool visible_on_all_workspaces = false;
    // No minimum or maximum size; the position is chosen by the system.
};

struct AppConfig {
    std::string_view product_name;
    std::string_view version;
    std::string_view identifier;
    std::span<const WindowConfig> windows;
    std::string_view dev_url;
    std::string_view frontend_dist;
    std::span<const std::string_view> bundle_icons;
    std::optional<std::string_view> content_security_policy; // none: pages carry no CSP header
    bool file_asset_access; // no asset scope
    bool tray_in_config; // the set-up hook creates the tray
    bool macos_private_api; // transparent window backgrounds
    bool global_script_api; // pages reach the native side only through commands
    std::optional<std::string_view> gtk_application_id;
};

const AppConfig& app_config();
// The configured window with this label, or null.
const WindowConfig* configured_window(std::string_view label);

// Plugin settings: plugin name to its JSON value. The one entry, `updater`, is kept for the
// record; no plugin of that name exists in this build and nothing reads it.
nlohmann::json plugin_settings();

struct SemanticVersion {
    uint64_t major;
    uint64_t minor;
    uint64_t patch;
    bool operator==(const SemanticVersion&) const = default;
};

// "1.2.3" with no leading zeros, no pre-release or build part (all this build uses).
std::optional<SemanticVersion> parse_semantic_version(std::string_view text);

struct PackageInfo {
    std::string_view name;
    SemanticVersion version;
    std::string_view authors;
    std::string_view description;
    std::string_view package_name;
};

PackageInfo package_info();

// The bundle's metadata (the Info.plist keys a Mac bundle carries), in the bundle's order.
struct BundleKey {
    std::string_view key;
    std::string_view value;
};

std::vector<BundleKey> bundle_keys();
std::optional<std::string_view> bundle_value(std::string_view key);

} // namespace orr::context
