/*
 * Registers and changes the agent shortcut, and reads and sets the next-step key. The shortcut
 * goes to the service first and into the locked state only once the service has accepted it; a
 * press then reaches the summon through the handler built here. The next-step key involves no
 * service: it is packed into an atomic flag, with its full spec kept in the state for later reads.
 */
#include "agent/shortcuts.h"

#include "agent/hotkey_spec.h"
#include "core/log.h"

namespace orr::agent {
namespace {

constexpr std::string_view no_service_text = "the global-shortcut service is not available";

// The handler keeps a reference to the agent, which must outlive the registration.
platform::ShortcutHandler agent_shortcut_handler(Agent& agent)
{
    return [&agent](platform::ShortcutState state, uint32_t event_time) {
        // Other states, such as the release, are ignored, so one press starts one summon.
        if (state != platform::ShortcutState::Pressed)
            return;
        // fetch_add returns the count before this press, so the first press is number 1.
        uint64_t presses = agent.flags().shortcut_presses.fetch_add(1) + 1;
        if (agent.services().summon_for_shortcut)
            agent.services().summon_for_shortcut(event_time);
        else
            log_line("[Agent] ", "Agent shortcut pressed (" + std::to_string(presses) + ") with no summon to start");
    };
}

Result<platform::ShortcutService*> service_of(Agent& agent)
{
    if (!agent.services().shortcuts)
        return Error(std::string(no_service_text));
    return agent.services().shortcuts;
}

Result<void> record(Agent& agent, const platform::KeyCombination& combination)
{
    auto state = TRY(agent.state().lock(poisoned_lock_message));
    state->registered_shortcut = combination;
    return {};
}

} // namespace

Result<void> register_agent_shortcut(Agent& agent, const platform::KeyCombination& combination)
{
    platform::ShortcutService* service = TRY(service_of(agent));
    TRY(service->register_shortcut(combination, agent_shortcut_handler(agent)));
    return record(agent, combination);
}

Result<void> setup_global_shortcut(Agent& agent)
{
    auto registered = register_agent_shortcut(agent, to_combination(default_agent_hotkey()));
    if (registered.is_error() && registered.error().code() == platform::shortcut_held_elsewhere) {
        // Another program's combination: the application runs on, and the user can pick another.
        log_line("[Agent] ", "Global shortcut unavailable: " + registered.error().message());
        return {};
    }
    return registered;
}

Result<ReplyValue> get_agent_hotkey(Agent& agent)
{
    std::optional<platform::KeyCombination> recorded;
    {
        auto state = TRY(agent.state().lock(poisoned_lock_message));
        recorded = state->registered_shortcut;
    }
    // With nothing recorded, as after a start-up that found the combination held elsewhere, the
    // reply is still the default.
    return recorded ? to_spec(*recorded).to_json() : default_agent_hotkey().to_json();
}

Result<ReplyValue> set_agent_hotkey(Agent& agent, const HotkeySpec& spec)
{
    TRY(validate_agent_hotkey(spec));
    platform::KeyCombination wanted = to_combination(spec);

    std::optional<platform::KeyCombination> recorded;
    {
        auto state = TRY(agent.state().lock(poisoned_lock_message));
        recorded = state->registered_shortcut;
    }
    // Asking for the recorded combination again is a success that leaves the service alone.
    if (recorded && *recorded == wanted)
        return to_spec(wanted).to_json();

    platform::ShortcutService* service = TRY(service_of(agent));
    if (recorded)
        (void)service->unregister_shortcut(*recorded);
    auto registered = service->register_shortcut(wanted, agent_shortcut_handler(agent));
    if (registered.is_error()) {
        // The old combination was released above, so it is registered again here. The record is
        // cleared only if that fails too and it still names the old combination; a different one
        // recorded meanwhile is kept.
        if (recorded && service->register_shortcut(*recorded, agent_shortcut_handler(agent)).is_error()) {
            auto state = agent.state().lock(poisoned_lock_message);
            if (state.is_ok() && state.value()->registered_shortcut == recorded)
                state.value()->registered_shortcut.reset();
        }
        return registered.release_error();
    }
    TRY(record(agent, wanted));
    return to_spec(wanted).to_json();
}

Result<ReplyValue> get_advance_keybind(Agent& agent)
{
    auto state = TRY(agent.state().lock(poisoned_lock_message));
    return state->advance_keybind.value_or(default_advance_keybind()).to_json();
}

Result<ReplyValue> set_advance_keybind(Agent& agent, const HotkeySpec& spec)
{
    // Both checks come before the store into the flag, so a refused spec leaves the previous key
    // in force.
    TRY(validate_spec(spec));
    uint32_t keycode = TRY(code_to_macos_keycode(spec.code));
    // In force for the event tap from here on, even if the record below cannot be written.
    agent.flags().advance_key.store(AgentFlags::pack_advance(keycode, mac_flags_of(spec)));
    auto state = TRY(agent.state().lock(poisoned_lock_message));
    state->advance_keybind = spec;
    return spec.to_json();
}

} // namespace orr::agent
