// The bodies of the application's 53 commands, as one table of functions that areas fill in.
//
// The dispatcher (lib/dispatch_command.h) matches a request's name, decodes its arguments by key
// in the order given here, and calls the member with the decoded values followed by the
// request's CommandContext. Synchronous commands (marked S) run on the main thread, the others
// (A) as tasks on the runtime's workers; nothing orders two tasks. A body answers by returning a
// CommandReply (value or error), or by taking the reply with `ctx.defer()` and returning
// `Deferred{}`. The S commands whose work would block the main loop (marked "worker" below) are
// run by the dispatcher on a worker thread instead, so their bodies may block; the other S bodies
// must not block, and defer to another thread when they have slow work to do.
//
// Every member starts as a body that rejects with "<name> is not available in this build yet".
// Areas install their own: `install_agent_commands` (src/agent), `install_local_integration_commands`
// (src/local_integrations), `install_notification_commands` (src/notifications) and the shell's
// own (src/lib). Bodies may throw; the dispatcher turns an exception into a rejection with its
// `what()` text, never into a crash.
//
// Argument types: text is std::string; an optional argument (absent or JSON null) is
// std::optional; numbers are double. Defaults that the table gives for an absent optional
// ("none = true") belong to the body, which sees the std::nullopt.
#pragma once

#include "lib/commands_reply.h"

#include <nlohmann/json.hpp>

#include <functional>
#include <optional>
#include <string>

namespace orr::platform {
class App; // platform/api/app.h: windows by label, the main loop
}

namespace orr {

class Runtime;  // core/runtime.h: tasks, the blocking pool, timers
class EventHub; // lib/event_hub.h: events to the pages

using platform::App;

// A key combination handed over by the pages: four modifier switches and a W3C key code name.
// Written as JSON with its members in declared order.
struct HotkeySpec {
    bool cmd = false;
    bool ctrl = false;
    bool shift = false;
    bool alt = false;
    std::string code;

    bool operator==(const HotkeySpec&) const = default;

    nlohmann::ordered_json to_json() const
    {
        nlohmann::ordered_json out = nlohmann::ordered_json::object();
        out["cmd"] = cmd;
        out["ctrl"] = ctrl;
        out["shift"] = shift;
        out["alt"] = alt;
        out["code"] = code;
        return out;
    }
};

// What a body knows about the request it serves. Lives until the body returns; a body that
// answers later keeps only the ReplyHandle from `defer()` and copies of what it needs.
class CommandContext {
public:
    CommandContext(std::string command, std::string window_label, App* app, EventHub* events, Runtime* runtime,
        ReplyHandle reply)
        : m_command(std::move(command))
        , m_window_label(std::move(window_label))
        , m_app(app)
        , m_events(events)
        , m_runtime(runtime)
        , m_reply(std::move(reply))
    {
    }

    const std::string& command() const { return m_command; }
    // The label of the window whose page sent the request ("main", "agent-island", ...).
    const std::string& window_label() const { return m_window_label; }
    // Null only in tests that build a context without an application.
    App* app() const { return m_app; }
    EventHub* events() const { return m_events; }
    Runtime* runtime() const { return m_runtime; }

    // Takes the reply for answering later; the body then returns Deferred{}.
    ReplyHandle defer()
    {
        m_deferred = true;
        return m_reply;
    }
    bool is_deferred() const { return m_deferred; }

private:
    std::string m_command;
    std::string m_window_label;
    App* m_app;
    EventHub* m_events;
    Runtime* m_runtime;
    ReplyHandle m_reply;
    bool m_deferred = false;
};

using Text = std::string;
using OptText = std::optional<std::string>;
using OptBool = std::optional<bool>;
using OptF64 = std::optional<double>;

template<typename... Args>
using CommandBody = std::function<CommandReply(Args..., CommandContext&)>;

std::string not_available_text(std::string_view command);

namespace detail {
template<typename... Args>
CommandBody<Args...> not_available(const char* command)
{
    return [command](Args..., CommandContext&) -> CommandReply { return Error(not_available_text(command)); };
}
} // namespace detail

#define ORR_COMMAND(name, ...) CommandBody<__VA_ARGS__> name = detail::not_available<__VA_ARGS__>(#name)

struct CommandBodies {
    // Arguments are listed in decode order; the comment names their JSON keys.
    ORR_COMMAND(enable_agent, Text);                                 // A  userId
    ORR_COMMAND(disable_agent);                                      // A
    ORR_COMMAND(close_agent_island);                                 // A
    ORR_COMMAND(focus_main_window);                                  // A
    ORR_COMMAND(open_agent_island, OptBool);                         // A  hideMain (none = true)
    ORR_COMMAND(open_cursor_companion);                              // A
    ORR_COMMAND(close_cursor_companion);                             // A
    ORR_COMMAND(companion_ready);                                    // S
    ORR_COMMAND(cmd_option_held);                                    // S
    ORR_COMMAND(option_held);                                        // S
    ORR_COMMAND(ctrl_shift_held);                                    // S
    ORR_COMMAND(check_agent_status);                                 // A
    ORR_COMMAND(set_active_conversation, OptText);                   // A  conversationId
    ORR_COMMAND(get_agent_init_data);                                // A
    ORR_COMMAND(get_session_token, OptText);                         // A  url
    ORR_COMMAND(store_session_token, OptText, Text);                 // A  url, token
    ORR_COMMAND(clear_session_token, OptText);                       // A  url
    ORR_COMMAND(open_screen_recording_settings);                     // A
    ORR_COMMAND(open_accessibility_settings);                        // A
    ORR_COMMAND(open_url, Text);                                     // A  url
    ORR_COMMAND(open_app, Text);                                     // A  name
    ORR_COMMAND(check_macos_permissions);                            // S
    ORR_COMMAND(request_macos_permissions);                          // A
    ORR_COMMAND(restart_app);                                        // S  never answers
    ORR_COMMAND(reveal_app_bundle);                                  // S
    ORR_COMMAND(recapture_context, OptBool);                         // A  screenshotOnly (none = false)
    ORR_COMMAND(get_cursor_position);                                // S
    ORR_COMMAND(get_agent_hotkey);                                   // S
    ORR_COMMAND(set_agent_hotkey, HotkeySpec);                       // S  spec
    ORR_COMMAND(validate_agent_hotkey, HotkeySpec);                  // S  spec
    ORR_COMMAND(get_advance_keybind);                                // S
    ORR_COMMAND(set_advance_keybind, HotkeySpec);                    // S  spec
    ORR_COMMAND(get_agent_user_id);                                  // A
    ORR_COMMAND(set_agent_user_id, Text);                            // A  userId
    ORR_COMMAND(capture_screen_only);                                // A
    ORR_COMMAND(set_guidance_active, bool);                          // S  active
    ORR_COMMAND(list_installed_apps);                                // S  worker: walks folders
    ORR_COMMAND(get_active_app_context);                             // S  worker: runs scripts and child processes
    ORR_COMMAND(get_focused_ax_element);                             // S  worker: accessibility
    ORR_COMMAND(find_ax_element, Text);                              // S  target; worker: accessibility
    ORR_COMMAND(find_ocr_element, Text, Text);                       // S  target, imageBase64; worker: text recognition
    ORR_COMMAND(start_ax_observer);                                  // S
    ORR_COMMAND(stop_ax_observer);                                   // S
    ORR_COMMAND(ax_change_seq);                                      // S
    ORR_COMMAND(take_coach_stuck);                                   // S
    ORR_COMMAND(refresh_os_cursor);                                  // S
    ORR_COMMAND(get_local_integration_device);                       // S
    ORR_COMMAND(discover_local_coding_projects);                     // S  worker: walks folders
    ORR_COMMAND(trigger_local_integration_sync, OptText);            // S  url
    ORR_COMMAND(withdraw_desktop_notifications_about, Text, bool, OptF64); // S  surface, nested, before
    ORR_COMMAND(take_opened_desktop_notification);                   // S
    ORR_COMMAND(withdraw_desktop_notifications, Text);               // S  group
    ORR_COMMAND(show_desktop_notification, Text, OptText, Text, OptText, OptText, OptText, OptText);
    // A  title, subtitle, body, group, id, path, surface
};

#undef ORR_COMMAND

inline std::string not_available_text(std::string_view command)
{
    std::string text(command);
    text += " is not available in this build yet";
    return text;
}

} // namespace orr
