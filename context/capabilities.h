// The capability table: which windows and page origins may call which plugin commands.
//
// Built-in data, never changed while the program runs. Three capabilities: the companion windows
// ("agent-island", "cursor-companion"), all windows, and the main window's update check. A grant
// names full command keys ("plugin:window|set_focus"); the application's own commands are in no
// capability, so they reach only the application's own pages (see access_check.h). The denied
// list exists for the check's order and is empty in this build.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace orr::context {

// The plugin that bridges the platform's update framework; its commands are `check_for_updates`
// and `check_for_updates_in_background`, and the web interface calls it by this name.
inline constexpr std::string_view kUpdateBridgePlugin = "update-bridge";

// The private mesh network whose plain-HTTP pages count as trusted development hosts.
inline constexpr std::string_view kTailnetDomain = "tail-orrivale.ts.net";

// Commands of one plugin, without the "plugin:" prefix ("window" + "set_focus").
struct CommandGroup {
    std::string_view plugin;
    std::span<const std::string_view> commands;
};

struct Capability {
    std::string_view name;
    std::span<const std::string_view> window_globs;
    bool grants_local_content;
    std::span<const std::string_view> remote_patterns; // e.g. "http://localhost:*"
    std::span<const CommandGroup> commands;

    bool names_command(std::string_view plugin, std::string_view command) const;
};

// A refusal that wins over every grant of the same key for pages whose origin it matches.
struct DeniedCommand {
    std::string_view key;
    bool for_local_content;
    std::span<const std::string_view> remote_patterns;
};

struct CapabilityTable {
    std::span<const Capability> capabilities;
    std::span<const DeniedCommand> denied;
};

const CapabilityTable& builtin_capabilities();

// The commands that both capabilities grant through the core default set, by plugin.
std::span<const CommandGroup> core_read_only_set();

// Every key the table allows for some window and origin, sorted and without duplicates.
std::vector<std::string> allowed_command_keys(const CapabilityTable&);

// Plugins that exist in this build. The `updater` plugin is granted but not built here, so its
// commands pass the table and then fail with "plugin updater not found".
bool is_plugin_registered(std::string_view plugin);

// The opener's global URL scope: "mailto:*", "tel:*", "http://*", "https://*". The scheme is
// compared without case, the rest as a glob over the whole address.
bool opener_scope_allows(std::string_view url);

} // namespace orr::context
