/*
 * Binds the agent's command slots to an Agent and an App. Most bodies are one-line forwards:
 * state, guidance and pointer polls go to methods of the Agent, key combinations to free functions
 * that take it, and the session cookie to functions that take the App. What the callee returns
 * becomes the reply, except for reading the session token, whose three outcomes are told apart
 * here.
 */
#include "agent/install_commands.h"

#include "agent/hotkey_spec.h"
#include "agent/session_token.h"
#include "agent/shortcuts.h"

namespace orr {

void install_agent_commands(CommandBodies& bodies, agent::Agent& agent, platform::App& app)
{
    using agent::Agent;
    // The bodies copy this pointer and the next one, not the objects, so commands that change
    // state act on the one shared Agent.
    Agent* a = &agent;
    platform::App* application = &app;

    // The switch and the opening context.
    bodies.enable_agent
        = [a](Text user_id, CommandContext&) -> CommandReply { return a->enable_agent(std::move(user_id)); };
    bodies.disable_agent = [a](CommandContext&) -> CommandReply { return a->disable_agent(); };
    bodies.check_agent_status = [a](CommandContext&) -> CommandReply { return a->check_agent_status(); };
    // The id is optional, and an absent one is handed on as it is, so the meaning of "no
    // conversation" is settled in the Agent.
    bodies.set_active_conversation
        = [a](OptText id, CommandContext&) -> CommandReply { return a->set_active_conversation(std::move(id)); };
    bodies.get_agent_init_data = [a](CommandContext&) -> CommandReply { return a->get_agent_init_data(); };
    bodies.get_agent_user_id = [a](CommandContext&) -> CommandReply { return a->get_agent_user_id(); };
    bodies.set_agent_user_id
        = [a](Text user_id, CommandContext&) -> CommandReply { return a->set_agent_user_id(std::move(user_id)); };
    bodies.set_guidance_active
        = [a](bool active, CommandContext&) -> CommandReply { return a->set_guidance_active(active); };
    bodies.companion_ready = [a](CommandContext&) -> CommandReply { return a->companion_ready(); };

    // Pointer and modifier polls.
    bodies.cmd_option_held = [a](CommandContext&) -> CommandReply { return a->cmd_option_held(); };
    bodies.option_held = [a](CommandContext&) -> CommandReply { return a->option_held(); };
    bodies.ctrl_shift_held = [a](CommandContext&) -> CommandReply { return a->ctrl_shift_held(); };
    bodies.get_cursor_position = [a](CommandContext&) -> CommandReply { return a->get_cursor_position(); };
    bodies.refresh_os_cursor = [a](CommandContext&) -> CommandReply { return a->refresh_os_cursor(); };

    // Key combinations.
    bodies.get_agent_hotkey = [a](CommandContext&) -> CommandReply { return agent::get_agent_hotkey(*a); };
    // The parameter `agent` does not hide the namespace here: a name before `::` is looked up
    // among namespaces, types and templates only.
    bodies.set_agent_hotkey
        = [a](HotkeySpec spec, CommandContext&) -> CommandReply { return agent::set_agent_hotkey(*a, spec); };
    // Captures nothing: the check depends on the given combination alone, so a page can test one
    // without changing the hotkey in use.
    bodies.validate_agent_hotkey
        = [](HotkeySpec spec, CommandContext&) -> CommandReply { return agent::validate_agent_hotkey(spec); };
    bodies.get_advance_keybind = [a](CommandContext&) -> CommandReply { return agent::get_advance_keybind(*a); };
    bodies.set_advance_keybind
        = [a](HotkeySpec spec, CommandContext&) -> CommandReply { return agent::set_advance_keybind(*a, spec); };

    // The session cookie.
    bodies.get_session_token = [application](OptText url, CommandContext&) -> CommandReply {
        // The result holds an optional inside, which gives three cases: a failed read, a
        // successful read that found no token, and a token.
        auto token = agent::get_session_token(*application, std::move(url));
        if (token.is_error())
            return token.release_error();
        // No token is answered with null rather than an error, so the page can tell it from a
        // failed read. Both arms are spelled as ReplyValue because the conditional operator needs
        // a common type.
        return token.value() ? ReplyValue(*token.value()) : ReplyValue(nullptr);
    };
    bodies.store_session_token = [application](OptText url, Text token, CommandContext&) -> CommandReply {
        return agent::store_session_token(*application, std::move(url), std::move(token));
    };
    bodies.clear_session_token = [application](OptText url, CommandContext&) -> CommandReply {
        return agent::clear_session_token(*application, std::move(url));
    };
}

} // namespace orr
