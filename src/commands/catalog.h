// The catalog of the application's 53 commands: the one declaration of each.
//
// A row of ORR_COMMAND_CATALOG gives a command's name, where its body runs and its arguments,
// each with its JSON key and decoded type, in decode order. Everything else comes from that row:
// the member of CommandBodies that holds the body (commands/bodies.h) and its signature, the
// dispatcher's table entry and how it runs the body, the keys and the decoders. Rows are in
// registration order.
//
// Where a body runs (CommandMode):
//   Sync          on the main thread; answered before the dispatch returns unless the body
//                 defers. The body must not block: it defers when it has slow work to do.
//   SyncOnWorker  synchronous for the page, but its work (accessibility, text recognition,
//                 child processes, walks over folders) would hold the main loop, so the
//                 dispatcher runs it on a worker thread, where it may block.
//   Async         as a task on the runtime's workers; nothing orders two tasks.
//
// Argument types: text is Text; an optional argument (absent or JSON null) is an Opt type and
// reaches the body as std::nullopt; numbers are double. Defaults the pages rely on for an
// absent optional ("none = true") belong to the body.
#pragma once

#include "commands/records.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <tuple>

namespace orr {

using Text = std::string;
using OptText = std::optional<std::string>;
using OptBool = std::optional<bool>;
using OptF64 = std::optional<double>;

enum class CommandMode { Sync, SyncOnWorker, Async };

// What the page's call is: answered by the main thread's turn (Sync) or by a task (Async).
enum class CommandKind { Sync, Async };

// A string literal usable as a template argument.
template <size_t N> struct FixedName {
    char text[N] {};
    constexpr FixedName(const char (&literal)[N]) { std::copy_n(literal, N, text); }
    constexpr std::string_view view() const { return std::string_view(text, N - 1); }
};

// One argument: its decoded type and its JSON key.
template <typename T, FixedName Key> struct Arg {
    using type = T;
    static constexpr std::string_view key = Key.view();
};

// The 53 rows: X(name, mode, Arg<type, "key">...).
#define ORR_COMMAND_CATALOG(X)                                                                                         \
    X(enable_agent, Async, Arg<Text, "userId">)                                                                        \
    X(disable_agent, Async)                                                                                            \
    X(close_agent_island, Async)                                                                                       \
    X(focus_main_window, Async)                                                                                        \
    X(open_agent_island, Async, Arg<OptBool, "hideMain">) /* none = true */                                            \
    X(open_cursor_companion, Async)                                                                                    \
    X(close_cursor_companion, Async)                                                                                   \
    X(companion_ready, Sync)                                                                                           \
    X(cmd_option_held, Sync)                                                                                           \
    X(option_held, Sync)                                                                                               \
    X(ctrl_shift_held, Sync)                                                                                           \
    X(check_agent_status, Async)                                                                                       \
    X(set_active_conversation, Async, Arg<OptText, "conversationId">)                                                  \
    X(get_agent_init_data, Async)                                                                                      \
    X(get_session_token, Async, Arg<OptText, "url">)                                                                   \
    X(store_session_token, Async, Arg<OptText, "url">, Arg<Text, "token">)                                             \
    X(clear_session_token, Async, Arg<OptText, "url">)                                                                 \
    X(open_screen_recording_settings, Async)                                                                           \
    X(open_accessibility_settings, Async)                                                                              \
    X(open_url, Async, Arg<Text, "url">)                                                                               \
    X(open_app, Async, Arg<Text, "name">)                                                                              \
    X(check_macos_permissions, Sync)                                                                                   \
    X(request_macos_permissions, Async)                                                                                \
    X(restart_app, Sync) /* never answers */                                                                           \
    X(reveal_app_bundle, Sync)                                                                                         \
    X(recapture_context, Async, Arg<OptBool, "screenshotOnly">) /* none = false */                                     \
    X(get_cursor_position, Sync)                                                                                       \
    X(get_agent_hotkey, Sync)                                                                                          \
    X(set_agent_hotkey, Sync, Arg<HotkeySpec, "spec">)                                                                 \
    X(validate_agent_hotkey, Sync, Arg<HotkeySpec, "spec">)                                                            \
    X(get_advance_keybind, Sync)                                                                                       \
    X(set_advance_keybind, Sync, Arg<HotkeySpec, "spec">)                                                              \
    X(get_agent_user_id, Async)                                                                                        \
    X(set_agent_user_id, Async, Arg<Text, "userId">)                                                                   \
    X(capture_screen_only, Async)                                                                                      \
    X(set_guidance_active, Sync, Arg<bool, "active">)                                                                  \
    X(list_installed_apps, SyncOnWorker)                                                                               \
    X(get_active_app_context, SyncOnWorker)                                                                            \
    X(get_focused_ax_element, SyncOnWorker)                                                                            \
    X(find_ax_element, SyncOnWorker, Arg<Text, "target">)                                                              \
    X(find_ocr_element, SyncOnWorker, Arg<Text, "target">, Arg<Text, "imageBase64">)                                   \
    X(start_ax_observer, Sync)                                                                                         \
    X(stop_ax_observer, Sync)                                                                                          \
    X(ax_change_seq, Sync)                                                                                             \
    X(take_coach_stuck, Sync)                                                                                          \
    X(refresh_os_cursor, Sync)                                                                                         \
    X(get_local_integration_device, Sync)                                                                              \
    X(discover_local_coding_projects, SyncOnWorker)                                                                    \
    X(trigger_local_integration_sync, Sync, Arg<OptText, "url">)                                                       \
    X(withdraw_desktop_notifications_about, Sync, Arg<Text, "surface">, Arg<bool, "nested">, Arg<OptF64, "before">)    \
    X(take_opened_desktop_notification, Sync)                                                                          \
    X(withdraw_desktop_notifications, Sync, Arg<Text, "group">)                                                        \
    X(show_desktop_notification, Async, Arg<Text, "title">, Arg<OptText, "subtitle">, Arg<Text, "body">,               \
        Arg<OptText, "group">, Arg<OptText, "id">, Arg<OptText, "path">, Arg<OptText, "surface">)

// The compile-time description of one command.
template <FixedName Name, CommandMode Mode, typename... Args> struct CommandDecl {
    static constexpr std::string_view name = Name.view();
    static constexpr CommandMode mode = Mode;
    static constexpr CommandKind kind = Mode == CommandMode::Async ? CommandKind::Async : CommandKind::Sync;
    static constexpr bool off_main_loop = Mode == CommandMode::SyncOnWorker;
    static constexpr size_t arity = sizeof...(Args);
    static constexpr std::array<std::string_view, sizeof...(Args)> keys = { Args::key... };
    using Arguments = std::tuple<typename Args::type...>;
};

// One type per command, named as the command: `command::restart_app::kind`.
namespace command {
#define ORR_DECLARE_COMMAND(id, mode, ...) using id = CommandDecl<#id, CommandMode::mode __VA_OPT__(, ) __VA_ARGS__>;
ORR_COMMAND_CATALOG(ORR_DECLARE_COMMAND)
#undef ORR_DECLARE_COMMAND
} // namespace command

// The run-time view of a declaration.
struct CommandInfo {
    std::string_view name;
    CommandKind kind;
    // A synchronous command run on a worker (CommandMode::SyncOnWorker).
    bool off_main_loop = false;
    // JSON keys in decode order.
    std::span<const std::string_view> keys;
};

// Every command, in registration order.
inline constexpr auto command_catalog = std::to_array<CommandInfo>({
#define ORR_COMMAND_INFO(id, ...)                                                                                      \
    CommandInfo { command::id::name, command::id::kind, command::id::off_main_loop, command::id::keys },
    ORR_COMMAND_CATALOG(ORR_COMMAND_INFO)
#undef ORR_COMMAND_INFO
});

constexpr const CommandInfo* find_command(std::string_view name)
{
    for (const auto& info : command_catalog) {
        if (info.name == name)
            return &info;
    }
    return nullptr;
}

namespace detail {
constexpr bool command_names_are_unique()
{
    for (size_t i = 0; i < command_catalog.size(); ++i)
        for (size_t j = i + 1; j < command_catalog.size(); ++j)
            if (command_catalog[i].name == command_catalog[j].name)
                return false;
    return true;
}
} // namespace detail

static_assert(command_catalog.size() == 53);
static_assert(detail::command_names_are_unique(), "two catalog rows name the same command");

} // namespace orr
