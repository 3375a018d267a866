#include "context/access_check.h"

#include <algorithm>

#include "context/app_config.h"
#include "context/build_constants.h"
#include "context/page_url.h"

namespace orr::context {

namespace {

constexpr std::string_view kPluginPrefix = "plugin:";

bool is_under(const PageUrl& url, const PageUrl& base)
{
    return url.scheme == base.scheme && url.host == base.host && url.port == base.port
        && std::string_view(url.path.empty() ? "/" : url.path).starts_with(base.path.empty() ? "/" : base.path);
}

bool context_matches(bool grants_local, std::span<const std::string_view> patterns, const PageOrigin& origin,
    const std::optional<PageUrl>& url)
{
    if (origin.is_local)
        return grants_local;
    if (!url)
        return false;
    return std::any_of(patterns.begin(), patterns.end(), [&](std::string_view text) {
        auto pattern = parse_url_pattern(text);
        return pattern && url_pattern_matches(*pattern, *url);
    });
}

bool is_denied(
    const CapabilityTable& table, std::string_view key, const PageOrigin& origin, const std::optional<PageUrl>& url)
{
    return std::any_of(table.denied.begin(), table.denied.end(), [&](const DeniedCommand& denied) {
        return denied.key == key && context_matches(denied.for_local_content, denied.remote_patterns, origin, url);
    });
}

bool is_granted(const CapabilityTable& table, std::string_view plugin, std::string_view command,
    std::string_view window_label, const PageOrigin& origin, const std::optional<PageUrl>& url)
{
    return std::any_of(table.capabilities.begin(), table.capabilities.end(), [&](const Capability& capability) {
        if (!capability.names_command(plugin, command))
            return false;
        if (!context_matches(capability.grants_local_content, capability.remote_patterns, origin, url))
            return false;
        return std::any_of(capability.window_globs.begin(), capability.window_globs.end(),
            [&](std::string_view glob) { return glob_matches(glob, window_label); });
    });
}

AclDecision refused(std::string_view name)
{
    return { AclDecision::Verdict::refused, "Command " + std::string(name) + " not allowed by ACL", {}, {} };
}

} // namespace

OriginPolicy builtin_origin_policy()
{
    OriginPolicy policy;
    if (is_dev_server_build())
        policy.dev_base_url = kDevUrl;
    return policy;
}

PageOrigin classify_origin(const OriginPolicy& policy, std::string_view page_url)
{
    PageOrigin origin { false, std::string(page_url) };
    auto url = parse_page_url(page_url);
    if (!url)
        return origin;
    // Every address on the application's own scheme is its content: the scheme is registered
    // with the web views and serves nothing but the embedded table.
    if (url->scheme == kAppScheme) {
        origin.is_local = true;
    } else if (policy.dev_base_url) {
        auto base = parse_page_url(*policy.dev_base_url);
        origin.is_local = base && is_under(*url, *base);
    }
    return origin;
}

AclDecision check_access(const CapabilityTable& table, const OriginPolicy& policy, std::string_view command,
    std::string_view window_label, std::string_view page_url)
{
    PageOrigin origin = classify_origin(policy, page_url);
    std::optional<PageUrl> url = origin.is_local ? std::nullopt : parse_page_url(page_url);

    if (!command.starts_with(kPluginPrefix)) {
        if (origin.is_local)
            return { AclDecision::Verdict::run_app_command, {}, {}, std::string(command) };
        // Checked like a plugin command, under its bare name; no grant names an application
        // command, so this always refuses.
        if (is_denied(table, command, origin, url) || !is_granted(table, {}, command, window_label, origin, url))
            return refused(command);
        return { AclDecision::Verdict::run_app_command, {}, {}, std::string(command) };
    }

    std::string_view rest = command.substr(kPluginPrefix.size());
    auto bar = rest.find('|');
    if (bar == std::string_view::npos)
        return refused(command);
    std::string_view plugin = rest.substr(0, bar);
    std::string_view name = rest.substr(bar + 1);

    if (is_denied(table, command, origin, url) || !is_granted(table, plugin, name, window_label, origin, url))
        return refused(command);
    if (!is_plugin_registered(plugin))
        return { AclDecision::Verdict::plugin_not_found, "plugin " + std::string(plugin) + " not found",
            std::string(plugin), std::string(name) };
    return { AclDecision::Verdict::run_plugin_command, {}, std::string(plugin), std::string(name) };
}

AclDecision check_access(std::string_view command, std::string_view window_label, std::string_view page_url)
{
    return check_access(builtin_capabilities(), builtin_origin_policy(), command, window_label, page_url);
}

} // namespace orr::context
