// The agent shortcut (a system-wide combination that summons the assistant) and the next-step
// key (only compared by the input event tap while the companion guides the user).
//
// Main thread only: the set-up hook and the four synchronous commands. The state lock is held
// only to copy or record a combination, never across a call into the shortcut service.
//
// A failed change of the agent shortcut registers the previous combination again, so the user
// keeps a working shortcut; when even that fails the record is cleared, so that the next change
// registers afresh instead of trusting a combination nobody holds. At start-up a combination
// that another program holds is logged and the application runs on without it; any other
// failure fails the set-up hook.
#pragma once

#include "agent/agent.h"
#include "commands/reply.h"

namespace orr::agent {

// The set-up hook's step: registers Cmd+Shift+Space. A combination held by another program is
// logged and is no failure; every other failure is returned (the service's message).
Result<void> setup_global_shortcut(Agent& agent);

// Registers `combination` with the agent's handler and records it.
Result<void> register_agent_shortcut(Agent& agent, const platform::KeyCombination& combination);

Result<ReplyValue> get_agent_hotkey(Agent& agent);
Result<ReplyValue> set_agent_hotkey(Agent& agent, const HotkeySpec& spec);
Result<ReplyValue> get_advance_keybind(Agent& agent);
Result<ReplyValue> set_advance_keybind(Agent& agent, const HotkeySpec& spec);

} // namespace orr::agent
