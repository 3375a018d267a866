#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <string>

#include "context/access_check.h"
#include "context/capabilities.h"
#include "context/page_url.h"

using namespace orr::context;
using Verdict = AclDecision::Verdict;

namespace {

constexpr char kLocalPage[] = "orrivale://localhost/index.html";
constexpr char kIslandPage[] = "orrivale://localhost/island.html";
constexpr char kLocalhostDevPage[] = "http://localhost:5173/";

// Release policy, spelled out so these cases hold in a development-server build too.
AclDecision release_check(std::string_view command, std::string_view window, std::string_view page)
{
    return check_access(builtin_capabilities(), OriginPolicy {}, command, window, page);
}

std::string refusal(std::string_view name)
{
    return "Command " + std::string(name) + " not allowed by ACL";
}

struct Case {
    std::string window;
    std::string page;
    std::string command;
    Verdict verdict;
    std::string message;
};

void expect_cases(std::span<const Case> cases, const OriginPolicy& policy)
{
    for (const auto& c : cases) {
        SCOPED_TRACE(c.window + " " + c.page + " " + c.command);
        AclDecision decision = check_access(builtin_capabilities(), policy, c.command, c.window, c.page);
        EXPECT_EQ(decision.verdict, c.verdict);
        EXPECT_EQ(decision.message, c.message);
    }
}

} // namespace

TEST(AccessCheck, GrantsAndRefusalsByWindowAndOrigin)
{
    const std::string close_refused = refusal("plugin:window|close");
    const std::string focus_refused = refusal("plugin:window|set_focus");
    const std::string shortcut_refused = refusal("plugin:global-shortcut|register");
    const std::string bridge_key = "plugin:" + std::string(kUpdateBridgePlugin) + "|check_for_updates";
    const std::string bridge_background_key
        = "plugin:" + std::string(kUpdateBridgePlugin) + "|check_for_updates_in_background";
    const std::string bridge_refused = refusal(bridge_key);
    const std::string bridge_background_refused = refusal(bridge_background_key);
    const std::string agent_refused = refusal("enable_agent");
    const std::string foo_refused = refusal("plugin:foo");
    const std::string evil_refused = refusal("plugin:event|listen");
    const std::string dialog_refused = refusal("plugin:dialog|open");

    const Case cases[] = {
        // The main window may not close or focus itself through the plugin; the agent's windows may.
        { "main", kLocalPage, "plugin:window|close", Verdict::refused, close_refused },
        { "main", kLocalPage, "plugin:window|set_focus", Verdict::refused, focus_refused },
        { "agent-island", kIslandPage, "plugin:window|close", Verdict::run_plugin_command, "" },
        { "agent-island", kIslandPage, "plugin:window|set_focus", Verdict::run_plugin_command, "" },
        { "cursor-companion", kLocalPage, "plugin:window|close", Verdict::run_plugin_command, "" },
        { "cursor-companion", kLocalPage, "plugin:window|set_ignore_cursor_events", Verdict::run_plugin_command, "" },
        { "cursor-companion", kLocalPage, "plugin:window|start_dragging", Verdict::run_plugin_command, "" },
        // Every window holds the all-windows grants.
        { "agent-island", kIslandPage, "plugin:dialog|open", Verdict::run_plugin_command, "" },
        { "main", kLocalPage, "plugin:dialog|open", Verdict::run_plugin_command, "" },
        { "main", kLocalPage, "plugin:opener|open_url", Verdict::run_plugin_command, "" },
        { "main", kLocalPage, "plugin:window|set_theme", Verdict::run_plugin_command, "" },
        { "some-new-window", kLocalPage, "plugin:window|set_badge_count", Verdict::run_plugin_command, "" },
        // No page may register shortcuts.
        { "main", kLocalPage, "plugin:global-shortcut|register", Verdict::refused, shortcut_refused },
        { "agent-island", kLocalhostDevPage, "plugin:global-shortcut|register", Verdict::refused, shortcut_refused },
        // Granted but not built here.
        { "main", kLocalPage, "plugin:updater|check", Verdict::plugin_not_found, "plugin updater not found" },
        { "agent-island", kLocalPage, "plugin:updater|download_and_install", Verdict::plugin_not_found,
            "plugin updater not found" },
        // The update bridge: the check for the main window only, the background check for none.
        { "main", kLocalPage, bridge_key, Verdict::run_plugin_command, "" },
        { "agent-island", kIslandPage, bridge_key, Verdict::refused, bridge_refused },
        { "main", kLocalhostDevPage, bridge_key, Verdict::refused, bridge_refused },
        { "main", kLocalPage, bridge_background_key, Verdict::refused, bridge_background_refused },
        // Localhost pages hold the plugin grants of their window, but never application commands.
        { "main", kLocalhostDevPage, "plugin:event|listen", Verdict::run_plugin_command, "" },
        { "main", "https://localhost:8443/app", "plugin:dialog|open", Verdict::run_plugin_command, "" },
        { "agent-island", "http://localhost/", "plugin:window|set_position", Verdict::run_plugin_command, "" },
        { "main", kLocalhostDevPage, "plugin:window|close", Verdict::refused, close_refused },
        { "main", kLocalhostDevPage, "enable_agent", Verdict::refused, agent_refused },
        { "agent-island", "https://localhost:3000/", "enable_agent", Verdict::refused, agent_refused },
        // The application's own pages run application commands unchecked.
        { "main", kLocalPage, "enable_agent", Verdict::run_app_command, "" },
        { "agent-island", kIslandPage, "enable_agent", Verdict::run_app_command, "" },
        { "main", kLocalPage, "no_such_command", Verdict::run_app_command, "" },
        // Any other origin has no grant at all.
        { "main", "https://example.com/", "plugin:event|listen", Verdict::refused, evil_refused },
        { "main", "https://example.com/", "enable_agent", Verdict::refused, agent_refused },
        { "main", "http://127.0.0.1:5173/", "plugin:event|listen", Verdict::refused, evil_refused },
        { "main", "http://localhost.example.com/", "plugin:event|listen", Verdict::refused, evil_refused },
        { "main", "http://example.com#@localhost/", "plugin:event|listen", Verdict::refused, evil_refused },
        { "main", "http://example.com\\@localhost/", "plugin:event|listen", Verdict::refused, evil_refused },
        { "main", "about:blank", "plugin:event|listen", Verdict::refused, evil_refused },
        { "main", "", "enable_agent", Verdict::refused, agent_refused },
        { "main", "file:///home/user/index.html", "plugin:dialog|open", Verdict::refused, dialog_refused },
        // Malformed plugin names are refused under the name as sent.
        { "main", kLocalPage, "plugin:foo", Verdict::refused, foo_refused },
        { "main", kLocalPage, "plugin:window|no_such_command", Verdict::refused,
            refusal("plugin:window|no_such_command") },
    };
    expect_cases(cases, OriginPolicy {});
}

TEST(AccessCheck, TailnetHostsHoldOnlyTheAllWindowsGrantsOverPlainHttp)
{
    const std::string host = "http://build-box." + std::string(kTailnetDomain);
    const std::string deep_host = "http://a.b." + std::string(kTailnetDomain) + ":8080/path?q=1";
    const std::string https_host = "https://build-box." + std::string(kTailnetDomain) + "/";
    const std::string bare_domain = "http://" + std::string(kTailnetDomain) + "/";
    const std::string lookalike = "http://evil" + std::string(kTailnetDomain) + "/";

    const Case cases[] = {
        { "main", host, "plugin:dialog|open", Verdict::run_plugin_command, "" },
        { "agent-island", deep_host, "plugin:opener|open_url", Verdict::run_plugin_command, "" },
        // The companion-windows grants do not extend to the mesh network.
        { "agent-island", host, "plugin:window|close", Verdict::refused, refusal("plugin:window|close") },
        { "main", host, "enable_agent", Verdict::refused, refusal("enable_agent") },
        { "main", https_host, "plugin:dialog|open", Verdict::refused, refusal("plugin:dialog|open") },
        { "main", bare_domain, "plugin:dialog|open", Verdict::refused, refusal("plugin:dialog|open") },
        { "main", lookalike, "plugin:dialog|open", Verdict::refused, refusal("plugin:dialog|open") },
    };
    expect_cases(cases, OriginPolicy {});
}

TEST(AccessCheck, DevelopmentServerPagesAreLocalContent)
{
    OriginPolicy dev { "http://localhost:1420/" };
    const std::string bridge_key = "plugin:" + std::string(kUpdateBridgePlugin) + "|check_for_updates";
    const Case cases[] = {
        { "main", "http://localhost:1420/index.html", "enable_agent", Verdict::run_app_command, "" },
        { "main", "http://localhost:1420/", bridge_key, Verdict::run_plugin_command, "" },
        { "main", "http://localhost:14200/", "enable_agent", Verdict::refused, refusal("enable_agent") },
        { "main", "https://localhost:1420/", "enable_agent", Verdict::refused, refusal("enable_agent") },
        // Another host on the development server's port is a remote page, whatever its name says.
        { "main", "http://evil.example:1420/index.html", "enable_agent", Verdict::refused, refusal("enable_agent") },
        { "main", "http://localhost.evil.example:1420/", "enable_agent", Verdict::refused, refusal("enable_agent") },
        { "main", "http://localhost:1420@evil.example:1420/", "enable_agent", Verdict::refused,
            refusal("enable_agent") },
        { "main", kLocalPage, "enable_agent", Verdict::run_app_command, "" },
    };
    expect_cases(cases, dev);
    EXPECT_TRUE(classify_origin(dev, "http://localhost:1420/island.html?x=1").is_local);
    EXPECT_FALSE(classify_origin(OriginPolicy {}, "http://localhost:1420/index.html").is_local);
}

TEST(AccessCheck, EveryReadOnlyCommandIsGrantedToEveryWindowOfTheAppAndLocalhost)
{
    const std::pair<std::string_view, std::string_view> callers[] = {
        { "main", kLocalPage },
        { "agent-island", kIslandPage },
        { "cursor-companion", kLocalPage },
        { "main", kLocalhostDevPage },
        { "cursor-companion", "https://localhost:4000/" },
    };
    for (const auto& group : core_read_only_set()) {
        for (auto command : group.commands) {
            std::string key = "plugin:" + std::string(group.plugin) + "|" + std::string(command);
            for (const auto& [window, page] : callers) {
                SCOPED_TRACE(key + " from " + std::string(window) + " " + std::string(page));
                EXPECT_EQ(release_check(key, window, page).verdict, Verdict::run_plugin_command);
            }
            EXPECT_EQ(release_check(key, "main", "https://example.org/").verdict, Verdict::refused) << key;
        }
    }
}

TEST(AccessCheck, TheTableAllowsExactlyTheNamedCommands)
{
    // The read-only set by plugin, as published, plus each capability's own additions.
    const std::pair<std::string_view, size_t> read_only_sizes[] = {
        { "app", 8 },
        { "event", 4 },
        { "image", 5 },
        { "menu", 22 },
        { "path", 8 },
        { "resources", 1 },
        { "tray", 12 },
        { "webview", 4 },
        { "window", 28 },
    };
    auto groups = core_read_only_set();
    ASSERT_EQ(groups.size(), std::size(read_only_sizes));
    for (size_t i = 0; i < groups.size(); ++i) {
        EXPECT_EQ(groups[i].plugin, read_only_sizes[i].first);
        EXPECT_EQ(groups[i].commands.size(), read_only_sizes[i].second) << groups[i].plugin;
    }

    // Spelled out rather than taken from the table, so a misspelt name in the table fails here.
    const std::pair<std::string_view, std::vector<std::string_view>> read_only_names[] = {
        { "app",
            { "version", "name", "framework_version", "identifier", "bundle_type", "register_listener",
                "remove_listener", "supports_multiple_windows" } },
        { "event", { "listen", "unlisten", "emit", "emit_to" } },
        { "image", { "new", "from_bytes", "from_path", "rgba", "size" } },
        { "menu",
            { "new", "append", "prepend", "insert", "remove", "remove_at", "items", "get", "popup", "create_default",
                "set_as_app_menu", "set_as_window_menu", "text", "set_text", "is_enabled", "set_enabled",
                "set_accelerator", "set_as_windows_menu_for_nsapp", "set_as_help_menu_for_nsapp", "is_checked",
                "set_checked", "set_icon" } },
        { "path",
            { "resolve_directory", "resolve", "normalize", "join", "dirname", "extname", "basename", "is_absolute" } },
        { "resources", { "close" } },
        { "tray",
            { "new", "get_by_id", "remove_by_id", "set_icon", "set_menu", "set_tooltip", "set_title", "set_visible",
                "set_temp_dir_path", "set_icon_as_template", "set_icon_with_as_template",
                "set_show_menu_on_left_click" } },
        { "webview", { "get_all_webviews", "webview_position", "webview_size", "internal_toggle_devtools" } },
        { "window",
            { "get_all_windows", "scale_factor", "inner_position", "outer_position", "inner_size", "outer_size",
                "is_fullscreen", "is_minimized", "is_maximized", "is_focused", "is_decorated", "is_resizable",
                "is_maximizable", "is_minimizable", "is_closable", "is_visible", "is_enabled", "title",
                "current_monitor", "primary_monitor", "monitor_from_point", "available_monitors", "cursor_position",
                "theme", "is_always_on_top", "activity_name", "scene_identifier", "internal_toggle_maximize" } },
    };
    std::vector<std::string> expected;
    for (size_t i = 0; i < groups.size(); ++i) {
        ASSERT_EQ(read_only_names[i].first, groups[i].plugin);
        EXPECT_EQ(std::vector<std::string_view>(groups[i].commands.begin(), groups[i].commands.end()),
            read_only_names[i].second)
            << groups[i].plugin;
        for (auto command : read_only_names[i].second)
            expected.push_back("plugin:" + std::string(read_only_names[i].first) + "|" + std::string(command));
    }
    for (const char* extra : { "plugin:window|close", "plugin:window|hide", "plugin:window|set_focus",
             "plugin:window|set_ignore_cursor_events", "plugin:window|set_position", "plugin:window|set_size",
             "plugin:window|start_dragging", "plugin:dialog|message", "plugin:dialog|open", "plugin:dialog|save",
             "plugin:opener|open_url", "plugin:opener|reveal_item_in_dir", "plugin:updater|check",
             "plugin:updater|download", "plugin:updater|install", "plugin:updater|download_and_install",
             "plugin:window|set_badge_count", "plugin:window|set_theme", "plugin:update-bridge|check_for_updates" })
        expected.push_back(extra);
    std::sort(expected.begin(), expected.end());
    expected.erase(std::unique(expected.begin(), expected.end()), expected.end());
    EXPECT_EQ(allowed_command_keys(builtin_capabilities()), expected);
}

TEST(AccessCheck, DeniedEntriesWinOverGrants)
{
    static constexpr std::array windows = { std::string_view("*") };
    static constexpr std::array patterns = { std::string_view("http://localhost:*") };
    static constexpr std::array commands = { std::string_view("listen"), std::string_view("emit") };
    static constexpr std::array groups = { CommandGroup { "event", commands } };
    static constexpr std::array capabilities = { Capability { "test", windows, true, patterns, groups } };
    static constexpr std::array denied = {
        DeniedCommand { "plugin:event|emit", false, patterns },
    };
    CapabilityTable table { capabilities, denied };

    EXPECT_EQ(
        check_access(table, {}, "plugin:event|emit", "main", kLocalhostDevPage).message, refusal("plugin:event|emit"));
    EXPECT_EQ(check_access(table, {}, "plugin:event|emit", "main", kLocalPage).verdict, Verdict::run_plugin_command);
    EXPECT_EQ(
        check_access(table, {}, "plugin:event|listen", "main", kLocalhostDevPage).verdict, Verdict::run_plugin_command);
}

TEST(AccessCheck, EveryRemotePatternOfTheTableParses)
{
    for (const auto& capability : builtin_capabilities().capabilities) {
        for (auto pattern : capability.remote_patterns)
            EXPECT_TRUE(parse_url_pattern(pattern).has_value()) << pattern;
    }
}

TEST(AccessCheck, OpenerScopeAllowsMailPhoneAndWebAddressesOnly)
{
    const std::pair<std::string_view, bool> cases[] = {
        { "https://example.com/a?b", true },
        { "http://localhost:8080/", true },
        { "HTTPS://EXAMPLE.COM/", true },
        { "mailto:someone@example.com", true },
        { "tel:+15551234", true },
        { "file:///etc/passwd", false },
        { "javascript:alert(1)", false },
        { "orrivale://localhost/index.html", false },
        { "https:", false },
        { "", false },
        { "ftp://example.com/", false },
    };
    for (const auto& [url, allowed] : cases)
        EXPECT_EQ(opener_scope_allows(url), allowed) << url;
}
