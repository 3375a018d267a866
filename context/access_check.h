// The access check that the command bridge runs for every command a page sends, before any
// handler. Pure: it reads only the capability table and the page's address.
//
// Order: a `plugin:` name is always checked (denied entries first, then a grant whose context
// matches the origin and whose window glob matches the calling window); an application command
// is not checked for the application's own pages and is refused for every other page, since no
// grant names one. An allowed plugin command whose plugin is not built here still fails, with
// "plugin {} not found".
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "context/capabilities.h"

namespace orr::context {

// Where the application's own pages come from.
inline constexpr std::string_view kAppScheme = "orrivale";
inline constexpr std::string_view kAppHost = "localhost";
inline constexpr std::string_view kAppOrigin = "orrivale://localhost";

struct PageOrigin {
    bool is_local; // the application's own content
    std::string url; // the page's full address, as the web view reported it
};

struct OriginPolicy {
    // In a development build the main window loads from the development server, whose pages
    // are then local content too ("http://localhost:1420/").
    std::optional<std::string_view> dev_base_url;
};

// The policy of this build (with the development URL only in a development-server build).
OriginPolicy builtin_origin_policy();

PageOrigin classify_origin(const OriginPolicy&, std::string_view page_url);

struct AclDecision {
    enum class Verdict {
        run_app_command, // hand the name to the command dispatcher
        run_plugin_command, // hand `plugin` and `command` to the plugin
        refused, // reject with `message`; no handler runs
        plugin_not_found, // reject with `message`
    };
    Verdict verdict;
    std::string message;
    std::string plugin;
    std::string command;

    bool is_allowed() const { return verdict == Verdict::run_app_command || verdict == Verdict::run_plugin_command; }
};

AclDecision check_access(const CapabilityTable&, const OriginPolicy&, std::string_view command,
    std::string_view window_label, std::string_view page_url);

// The built-in table and policy.
AclDecision check_access(std::string_view command, std::string_view window_label, std::string_view page_url);

} // namespace orr::context
