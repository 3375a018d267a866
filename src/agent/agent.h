// The desktop agent's context: its shared state, its statics and the services it talks to.
//
// One Agent per process in the product (built at start-up, before the application), a fresh one
// per test. It owns AgentState behind the poisonable mutex and the AgentFlags; the platform
// services are borrowed and must outlive it. Every member may be called from any thread unless
// its comment says otherwise; none holds the state lock across a call to a service or an emit.
//
// This file carries the agent switch and the opening context (enable/disable, the user and
// conversation ids, the init data taken once), the two small guidance flags and the pointer and
// modifier polls. The shortcut commands live in shortcuts.h, the session cookie in session_token.h.
#pragma once

#include "agent/agent_state.h"
#include "core/json.h"
#include "core/mutex.h"
#include "core/result.h"
#include "platform/api/modifiers.h"
#include "platform/api/pointer.h"
#include "platform/api/shortcuts.h"

#include <functional>
#include <string>
#include <string_view>

namespace orr::agent {

// Sends an event to every window. May be called from any thread.
using Emitter = std::function<Result<void>(std::string_view event, const json& payload)>;

struct DesktopContext; // agent/desktop_context.h: clipboard, keys, script host, catalog

struct AgentServices {
    Emitter emit_to_all;
    platform::ModifierSource* modifiers = nullptr;
    platform::PointerSource* pointer = nullptr;
    platform::ShortcutService* shortcuts = nullptr;
    // The context capture's services (selection, front application, page); null in tests that
    // do not need them.
    DesktopContext* desktop = nullptr;
    // Starts a summon for a press of the agent shortcut at the X server time `event_time`
    // (agent/summon.h); called on the main thread, returns at once. Empty where there is none.
    std::function<void(uint32_t event_time)> summon_for_shortcut {};
};

// The modifier rules of the polls, over the macOS flags word.
bool cmd_option_held(uint64_t flags); // Command and Option down, the others ignored
bool option_held(uint64_t flags); // Option down, Command up
bool ctrl_shift_held(uint64_t flags); // of the four, exactly Control and Shift

class Agent {
public:
    explicit Agent(AgentServices services);
    Agent(const Agent&) = delete;
    Agent& operator=(const Agent&) = delete;

    PoisonableMutex<AgentState>& state() { return m_state; }
    AgentFlags& flags() { return m_flags; }
    const AgentServices& services() const { return m_services; }
    // The shortcut service exists only once the application does, after the agent was built;
    // set it on the main thread before the set-up hook runs.
    void set_shortcut_service(platform::ShortcutService* service) { m_services.shortcuts = service; }

    // The agent switch and the opening context. Each takes the state lock once; the two
    // switch commands emit "agent-status-changed" after releasing it, on every call.
    Result<json> enable_agent(std::string user_id);
    Result<json> disable_agent();
    Result<json> check_agent_status();
    Result<json> set_active_conversation(std::optional<std::string> conversation_id);
    // Takes the pending context: a second call answers null until a new one is stored.
    Result<json> get_agent_init_data();
    Result<json> get_agent_user_id();
    Result<json> set_agent_user_id(std::string user_id);
    // Replaces the pending opening context (the summon's island opening and background capture).
    Result<void> store_init_data(AgentInitData data);

    json set_guidance_active(bool active);
    json companion_ready();

    // The pointer and modifier polls. Cheap: one query of the platform each.
    bool cmd_option_held();
    bool option_held();
    bool ctrl_shift_held();
    Result<json> get_cursor_position();
    json refresh_os_cursor();

private:
    void emit(std::string_view event, const json& payload);
    Result<PoisonableMutex<AgentState>::Guard> lock_state() { return m_state.lock(poisoned_lock_message); }
    uint64_t modifier_flags();

    AgentServices m_services;
    PoisonableMutex<AgentState> m_state;
    AgentFlags m_flags;
};

} // namespace orr::agent
