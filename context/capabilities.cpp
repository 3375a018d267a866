/*
 * Holds the compiled-in permission table and the queries over it. Arrays of command names are
 * wrapped in CommandGroup views, joined into one set per capability at compile time, and gathered
 * into the CapabilityTable that builtin_capabilities() hands out. The structures hold spans, not
 * copies, so the arrays behind them need static storage and must be defined before whatever views
 * them. The registered plugins and the opener's URL scope are separate lists: a command can be
 * granted by the table and still name a plugin that is not registered.
 */
#include "context/capabilities.h"

#include "core/ascii.h"

#include <algorithm>
#include <array>
#include <cstddef>

#include "context/page_url.h"

namespace orr::context {

namespace {

using namespace std::string_view_literals;

// The core default set, by plugin, as the framework publishes it.
constexpr std::array kCoreApp = {
    "version"sv,
    "name"sv,
    "framework_version"sv,
    "identifier"sv,
    "bundle_type"sv,
    "register_listener"sv,
    "remove_listener"sv,
    "supports_multiple_windows"sv,
};
constexpr std::array kCoreEvent = { "listen"sv, "unlisten"sv, "emit"sv, "emit_to"sv };
constexpr std::array kCoreImage = { "new"sv, "from_bytes"sv, "from_path"sv, "rgba"sv, "size"sv };
constexpr std::array kCoreMenu = {
    "new"sv,
    "append"sv,
    "prepend"sv,
    "insert"sv,
    "remove"sv,
    "remove_at"sv,
    "items"sv,
    "get"sv,
    "popup"sv,
    "create_default"sv,
    "set_as_app_menu"sv,
    "set_as_window_menu"sv,
    "text"sv,
    "set_text"sv,
    "is_enabled"sv,
    "set_enabled"sv,
    "set_accelerator"sv,
    "set_as_windows_menu_for_nsapp"sv,
    "set_as_help_menu_for_nsapp"sv,
    "is_checked"sv,
    "set_checked"sv,
    "set_icon"sv,
};
constexpr std::array kCorePath = {
    "resolve_directory"sv,
    "resolve"sv,
    "normalize"sv,
    "join"sv,
    "dirname"sv,
    "extname"sv,
    "basename"sv,
    "is_absolute"sv,
};
constexpr std::array kCoreResources = { "close"sv };
constexpr std::array kCoreTray = {
    "new"sv,
    "get_by_id"sv,
    "remove_by_id"sv,
    "set_icon"sv,
    "set_menu"sv,
    "set_tooltip"sv,
    "set_title"sv,
    "set_visible"sv,
    "set_temp_dir_path"sv,
    "set_icon_as_template"sv,
    "set_icon_with_as_template"sv,
    "set_show_menu_on_left_click"sv,
};
constexpr std::array kCoreWebview = {
    "get_all_webviews"sv,
    "webview_position"sv,
    "webview_size"sv,
    "internal_toggle_devtools"sv,
};
constexpr std::array kCoreWindow = {
    "get_all_windows"sv,
    "scale_factor"sv,
    "inner_position"sv,
    "outer_position"sv,
    "inner_size"sv,
    "outer_size"sv,
    "is_fullscreen"sv,
    "is_minimized"sv,
    "is_maximized"sv,
    "is_focused"sv,
    "is_decorated"sv,
    "is_resizable"sv,
    "is_maximizable"sv,
    "is_minimizable"sv,
    "is_closable"sv,
    "is_visible"sv,
    "is_enabled"sv,
    "title"sv,
    "current_monitor"sv,
    "primary_monitor"sv,
    "monitor_from_point"sv,
    "available_monitors"sv,
    "cursor_position"sv,
    "theme"sv,
    "is_always_on_top"sv,
    "activity_name"sv,
    "scene_identifier"sv,
    "internal_toggle_maximize"sv,
};

constexpr std::array kCoreReadOnlySet = {
    CommandGroup { "app", kCoreApp },
    CommandGroup { "event", kCoreEvent },
    CommandGroup { "image", kCoreImage },
    CommandGroup { "menu", kCoreMenu },
    CommandGroup { "path", kCorePath },
    CommandGroup { "resources", kCoreResources },
    CommandGroup { "tray", kCoreTray },
    CommandGroup { "webview", kCoreWebview },
    CommandGroup { "window", kCoreWindow },
};

// "close", "hide", "set_focus" and "set_position" are missing from the core window group and
// appear only here, so the main window gets none of them from this table.
constexpr std::array kCompanionWindowCommands = {
    "close"sv,
    "hide"sv,
    "set_focus"sv,
    "set_ignore_cursor_events"sv,
    "set_position"sv,
    "set_size"sv,
    "start_dragging"sv,
};
constexpr std::array kDialogCommands = { "message"sv, "open"sv, "save"sv };
constexpr std::array kOpenerCommands = { "open_url"sv, "reveal_item_in_dir"sv };
constexpr std::array kUpdaterCommands = { "check"sv, "download"sv, "install"sv, "download_and_install"sv };
constexpr std::array kAllWindowsWindowCommands = { "set_badge_count"sv, "set_theme"sv };
// Only the foreground check is listed; the plugin's "check_for_updates_in_background" is in no
// capability.
constexpr std::array kUpdateBridgeCheck = { "check_for_updates"sv };

// The core read-only set, then `extra`.
template <std::size_t N>
constexpr std::array<CommandGroup, kCoreReadOnlySet.size() + N> core_set_and(const std::array<CommandGroup, N>& extra)
{
    // The size is exact, so the two copies leave no empty group: nine core groups and one extra
    // make ten for the companion windows, nine and four make thirteen for all windows.
    std::array<CommandGroup, kCoreReadOnlySet.size() + N> groups {};
    auto end = std::copy(kCoreReadOnlySet.begin(), kCoreReadOnlySet.end(), groups.begin());
    std::copy(extra.begin(), extra.end(), end);
    return groups;
}

// The result has two groups for "window", the core one and this one, so code that reads it must
// not stop at the first group of a plugin.
constexpr auto kCompanionWindowsCommands = core_set_and(std::array {
    CommandGroup { "window", kCompanionWindowCommands },
});
constexpr auto kAllWindowsCommands = core_set_and(std::array {
    CommandGroup { "dialog", kDialogCommands },
    CommandGroup { "opener", kOpenerCommands },
    CommandGroup { "updater", kUpdaterCommands },
    CommandGroup { "window", kAllWindowsWindowCommands },
});
constexpr std::array kMainUpdateCommands = {
    CommandGroup { kUpdateBridgePlugin, kUpdateBridgeCheck },
};

constexpr std::array kCompanionWindows = { "agent-island"sv, "cursor-companion"sv };
// This glob covers the companion labels and "main" too, so capabilities overlap: a companion
// window has the commands of both "companion-windows" and "all-windows".
constexpr std::array kAllWindows = { "*"sv };
constexpr std::array kMainWindow = { "main"sv };

constexpr std::array kLocalhostPatterns = { "http://localhost:*"sv, "https://localhost:*"sv };
// Kept as one literal beside kTailnetDomain; a test checks that the two agree.
constexpr std::array kAllWindowsPatterns = {
    "http://*.tail-orrivale.ts.net:*"sv,
    "http://localhost:*"sv,
    "https://localhost:*"sv,
};

// The update check has no remote patterns and so is granted to local content only: a localhost
// page in the main window gets the "all-windows" commands but not this one.
constexpr std::array kCapabilities = {
    Capability { "companion-windows", kCompanionWindows, true, kLocalhostPatterns, kCompanionWindowsCommands },
    Capability { "all-windows", kAllWindows, true, kAllWindowsPatterns, kAllWindowsCommands },
    Capability { "main-update-check", kMainWindow, true, {}, kMainUpdateCommands },
};

constexpr CapabilityTable kBuiltinTable { kCapabilities, {} };

// Being listed here says that a plugin exists, not that it may be called: "global-shortcut" is
// registered although no capability grants a command of it.
constexpr std::array kRegisteredPlugins = {
    "app"sv,
    "event"sv,
    "image"sv,
    "menu"sv,
    "path"sv,
    "resources"sv,
    "tray"sv,
    "webview"sv,
    "window"sv,
    "dialog"sv,
    "global-shortcut"sv,
    "opener"sv,
    kUpdateBridgePlugin,
};

// The schemes must be written in lower case, because opener_scope_allows() folds the scheme of the
// address but not the pattern.
constexpr std::array kOpenerUrlScope = { "mailto:*"sv, "tel:*"sv, "http://*"sv, "https://*"sv };

} // namespace

bool Capability::names_command(std::string_view plugin, std::string_view command) const
{
    // A miss in one group does not end the search, since a plugin may have several. For the
    // companion windows "set_focus" is not in the core "window" group and is found in the last
    // one. Names compare exactly, case included, with no wildcards.
    for (const auto& group : commands) {
        if (group.plugin == plugin
            && std::find(group.commands.begin(), group.commands.end(), command) != group.commands.end())
            return true;
    }
    return false;
}

const CapabilityTable& builtin_capabilities()
{
    return kBuiltinTable;
}

std::span<const CommandGroup> core_read_only_set()
{
    return kCoreReadOnlySet;
}

std::vector<std::string> allowed_command_keys(const CapabilityTable& table)
{
    std::vector<std::string> keys;
    // Windows and origins are ignored here: a key is listed if at least one capability names it,
    // whoever that capability is for.
    for (const auto& capability : table.capabilities) {
        for (const auto& group : capability.commands) {
            for (auto command : group.commands)
                keys.push_back("plugin:" + std::string(group.plugin) + "|" + std::string(command));
        }
    }
    // Sorting comes first because std::unique drops only neighbouring duplicates.
    // "plugin:event|listen", for one, is collected twice, through the core set of each of the
    // first two capabilities.
    std::sort(keys.begin(), keys.end());
    keys.erase(std::unique(keys.begin(), keys.end()), keys.end());
    return keys;
}

bool is_plugin_registered(std::string_view plugin)
{
    return std::find(kRegisteredPlugins.begin(), kRegisteredPlugins.end(), plugin) != kRegisteredPlugins.end();
}

bool opener_scope_allows(std::string_view url)
{
    auto colon = url.find(':');
    if (colon == std::string_view::npos)
        return false;
    std::string normalised = ascii_lowercase(url.substr(0, colon));
    normalised += url.substr(colon);
    return std::any_of(kOpenerUrlScope.begin(), kOpenerUrlScope.end(),
        [&](std::string_view pattern) { return glob_matches(pattern, normalised); });
}

} // namespace orr::context
