// Test bodies that answer with the arguments they were called with, as a JSON array, so a table
// can state what each request decodes to.
#pragma once

#include "lib/command_bodies.h"

#include <nlohmann/json.hpp>

namespace orr::testing {

inline void add_arg(nlohmann::ordered_json&, CommandContext&) {}
inline void add_arg(nlohmann::ordered_json& out, const std::string& v) { out.push_back(v); }
inline void add_arg(nlohmann::ordered_json& out, bool v) { out.push_back(v); }
inline void add_arg(nlohmann::ordered_json& out, double v) { out.push_back(v); }
inline void add_arg(nlohmann::ordered_json& out, const HotkeySpec& v) { out.push_back(v.to_json()); }
template<typename T>
void add_arg(nlohmann::ordered_json& out, const std::optional<T>& v)
{
    if (v)
        add_arg(out, *v);
    else
        out.push_back(nullptr);
}

inline CommandReply record_args(auto&&... args)
{
    nlohmann::ordered_json out = nlohmann::ordered_json::array();
    (add_arg(out, args), ...);
    return out;
}

// Every member answers with its decoded arguments. Listing each one here also checks that the
// member names are the command names.
inline CommandBodies recording_bodies()
{
    CommandBodies b;
    auto rec = [](auto&&... args) -> CommandReply { return record_args(args...); };
#define ORR_RECORD(name) b.name = rec
    ORR_RECORD(enable_agent);
    ORR_RECORD(disable_agent);
    ORR_RECORD(close_agent_island);
    ORR_RECORD(focus_main_window);
    ORR_RECORD(open_agent_island);
    ORR_RECORD(open_cursor_companion);
    ORR_RECORD(close_cursor_companion);
    ORR_RECORD(companion_ready);
    ORR_RECORD(cmd_option_held);
    ORR_RECORD(option_held);
    ORR_RECORD(ctrl_shift_held);
    ORR_RECORD(check_agent_status);
    ORR_RECORD(set_active_conversation);
    ORR_RECORD(get_agent_init_data);
    ORR_RECORD(get_session_token);
    ORR_RECORD(store_session_token);
    ORR_RECORD(clear_session_token);
    ORR_RECORD(open_screen_recording_settings);
    ORR_RECORD(open_accessibility_settings);
    ORR_RECORD(open_url);
    ORR_RECORD(open_app);
    ORR_RECORD(check_macos_permissions);
    ORR_RECORD(request_macos_permissions);
    ORR_RECORD(restart_app);
    ORR_RECORD(reveal_app_bundle);
    ORR_RECORD(recapture_context);
    ORR_RECORD(get_cursor_position);
    ORR_RECORD(get_agent_hotkey);
    ORR_RECORD(set_agent_hotkey);
    ORR_RECORD(validate_agent_hotkey);
    ORR_RECORD(get_advance_keybind);
    ORR_RECORD(set_advance_keybind);
    ORR_RECORD(get_agent_user_id);
    ORR_RECORD(set_agent_user_id);
    ORR_RECORD(capture_screen_only);
    ORR_RECORD(set_guidance_active);
    ORR_RECORD(list_installed_apps);
    ORR_RECORD(get_active_app_context);
    ORR_RECORD(get_focused_ax_element);
    ORR_RECORD(find_ax_element);
    ORR_RECORD(find_ocr_element);
    ORR_RECORD(start_ax_observer);
    ORR_RECORD(stop_ax_observer);
    ORR_RECORD(ax_change_seq);
    ORR_RECORD(take_coach_stuck);
    ORR_RECORD(refresh_os_cursor);
    ORR_RECORD(get_local_integration_device);
    ORR_RECORD(discover_local_coding_projects);
    ORR_RECORD(trigger_local_integration_sync);
    ORR_RECORD(withdraw_desktop_notifications_about);
    ORR_RECORD(take_opened_desktop_notification);
    ORR_RECORD(withdraw_desktop_notifications);
    ORR_RECORD(show_desktop_notification);
#undef ORR_RECORD
    return b;
}

} // namespace orr::testing
