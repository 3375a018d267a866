/*
 * Holds the agent's shared state and answers commands on it with JSON values. Commands that touch
 * the state take its lock through lock_state and return early if that fails, while the two flags
 * are stored without it. Initial data is handed over once: store_init_data leaves it and
 * get_agent_init_data takes it away. Modifier and pointer queries go to the supplied services,
 * which may be absent.
 */
#include "agent/agent.h"

#include "platform/api/modifiers.h"

namespace orr::agent {

namespace flag = platform::mac_flags;

bool cmd_option_held(uint64_t flags)
{
    constexpr uint64_t both = flag::command | flag::option;
    // Both bits must be set; further modifiers do not matter.
    return (flags & both) == both;
}

bool option_held(uint64_t flags)
{
    // Excludes command, so this and cmd_option_held are never true for the same flags.
    return (flags & flag::option) && !(flags & flag::command);
}

bool ctrl_shift_held(uint64_t flags)
{
    // An exact match within the mask: a third modifier inside it makes this false, while bits
    // outside it are ignored.
    return (flags & flag::combination_mask) == (flag::control | flag::shift);
}

json init_data_to_json(const AgentInitData& data)
{
    // Absent texts become null, so the object has the same keys every time.
    auto optional = [](const std::optional<std::string>& text) { return text ? json(*text) : json(nullptr); };
    json out = json::object();
    out["user_id"] = data.user_id;
    out["selected_text"] = data.selected_text;
    out["conversation_id"] = optional(data.conversation_id);
    out["screenshot_base64"] = optional(data.screenshot_base64);
    out["screenshot_status"] = data.screenshot_status;
    out["source_url"] = optional(data.source_url);
    out["page_text"] = optional(data.page_text);
    return out;
}

Agent::Agent(AgentServices services)
    : m_services(std::move(services))
{
}

void Agent::emit(std::string_view event, const json& payload)
{
    // A page that cannot be reached misses the event; the change itself stands.
    if (m_services.emit_to_all)
        (void)m_services.emit_to_all(event, payload);
}

Result<json> Agent::enable_agent(std::string user_id)
{
    {
        // The inner scope releases the lock before the event goes out, so receivers do not run
        // under it. If locking fails, no event is sent.
        auto state = TRY(lock_state());
        state->enabled = true;
        state->user_id = std::move(user_id);
    }
    emit("agent-status-changed", json { { "enabled", true } });
    return json(nullptr);
}

Result<json> Agent::disable_agent()
{
    {
        auto state = TRY(lock_state());
        // The user id stays, so it can still be read while the agent is disabled.
        state->enabled = false;
    }
    emit("agent-status-changed", json { { "enabled", false } });
    return json(nullptr);
}

Result<json> Agent::check_agent_status()
{
    auto state = TRY(lock_state());
    return json(state->enabled);
}

Result<json> Agent::set_active_conversation(std::optional<std::string> conversation_id)
{
    auto state = TRY(lock_state());
    state->conversation_id = std::move(conversation_id);
    return json(nullptr);
}

Result<json> Agent::get_agent_init_data()
{
    std::optional<AgentInitData> taken;
    {
        auto state = TRY(lock_state());
        // Taking and clearing under one lock means two callers cannot both receive the same data;
        // the second gets null.
        taken = std::exchange(state->pending_init_data, std::nullopt);
    }
    if (!taken)
        return json(nullptr);
    return init_data_to_json(*taken);
}

Result<json> Agent::get_agent_user_id()
{
    auto state = TRY(lock_state());
    return state->user_id ? json(*state->user_id) : json(nullptr);
}

Result<json> Agent::set_agent_user_id(std::string user_id)
{
    auto state = TRY(lock_state());
    state->user_id = std::move(user_id);
    return json(nullptr);
}

Result<void> Agent::store_init_data(AgentInitData data)
{
    auto state = TRY(lock_state());
    // Replaces data that was not yet fetched; there is no queue.
    state->pending_init_data = std::move(data);
    return {};
}

json Agent::set_guidance_active(bool active)
{
    m_flags.guidance_active.store(active);
    return nullptr;
}

json Agent::companion_ready()
{
    m_flags.companion_ready.store(true);
    return nullptr;
}

uint64_t Agent::modifier_flags()
{
    // Without a modifier service no key counts as held.
    return m_services.modifiers ? m_services.modifiers->current_flags() : 0;
}

bool Agent::cmd_option_held()
{
    // The qualifier is needed: inside the class the plain name finds this member, which takes no
    // flags.
    return agent::cmd_option_held(modifier_flags());
}
bool Agent::option_held()
{
    return agent::option_held(modifier_flags());
}
bool Agent::ctrl_shift_held()
{
    return agent::ctrl_shift_held(modifier_flags());
}

Result<json> Agent::get_cursor_position()
{
    if (!m_services.pointer)
        return Error("Failed to create CGEvent");
    platform::Point where = TRY(m_services.pointer->position());
    return json::array({ where.x, where.y });
}

json Agent::refresh_os_cursor()
{
    if (m_services.pointer) {
        auto where = m_services.pointer->position();
        // Warps the pointer to where it already is, so it does not move. Failures are ignored and
        // the result is null either way.
        if (where.is_ok())
            (void)m_services.pointer->warp(where.value());
    }
    return nullptr;
}

} // namespace orr::agent
