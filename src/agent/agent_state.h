// The agent's shared state and its statics.
//
// AgentState is the one record behind the agent's mutex (owned by Agent, agent.h). Holders only
// copy or replace fields and never wait, sleep, call a platform service or emit while holding
// it; a holder that fails inside leaves the mutex broken, and every command that needs it then
// fails with orr::poisoned_lock_message.
//
// AgentFlags holds the single-word statics that threads read without the lock (the event tap,
// the watchers, the window set-ups). The product has one, owned by its Agent; tests make a fresh
// one each, so no state leaks between them.
#pragma once

#include "commands/records.h"
#include "core/json.h"
#include "platform/api/shortcuts.h"

#include <atomic>
#include <cstdint>
#include <optional>
#include <string>

namespace orr::agent {

// The island's opening context.
struct AgentInitData {
    std::string user_id;
    std::string selected_text;
    std::optional<std::string> conversation_id;
    std::optional<std::string> screenshot_base64;
    std::string screenshot_status; // "pending", "captured", "failed", "permission_denied"
    std::optional<std::string> source_url;
    std::optional<std::string> page_text;

    bool operator==(const AgentInitData&) const = default;
};

// The island page's view of it: all seven members, absent ones as null, keys in byte order.
json init_data_to_json(const AgentInitData& data);

struct AgentState {
    std::optional<std::string> user_id;
    std::optional<std::string> conversation_id;
    std::optional<AgentInitData> pending_init_data;
    std::optional<HotkeySpec> advance_keybind;
    std::optional<platform::KeyCombination> registered_shortcut;
    bool enabled = false;
    // The summon whose island opening stored the latest opening context (0: none yet). A
    // summon's background capture replaces only a context of its own summon, so an older
    // summon's late capture never overwrites or announces a newer one's.
    uint64_t context_summon = 0;
};

struct AgentFlags {
    std::atomic<bool> guidance_active { false };
    std::atomic<bool> companion_ready { false };
    std::atomic<bool> input_monitor_live { false };
    std::atomic<bool> other_key_during_chord { false };
    std::atomic<bool> other_key_during_coach { false };
    std::atomic<uint32_t> island_window_id { 0 };
    std::atomic<uint32_t> companion_window_id { 0 };
    // Presses of the agent shortcut seen by its handler.
    std::atomic<uint64_t> shortcut_presses { 0 };
    // Set while a summon runs, from its start until its island is requested (or it ends early).
    std::atomic<bool> hotkey_in_flight { false };
    // Numbers the summons that reach their island opening, from 1.
    std::atomic<uint64_t> summons { 0 };

    // The next-step key as one word (key code << 32 | flags), so a reader never sees a new key
    // with old modifiers. Starts at Return (36) with Command.
    static constexpr uint64_t pack_advance(uint32_t keycode, uint32_t flags)
    {
        return (uint64_t(keycode) << 32) | flags;
    }
    std::atomic<uint64_t> advance_key { pack_advance(36, 0x100000) };

    uint64_t advance_keycode() const { return advance_key.load() >> 32; }
    uint64_t advance_flags() const { return advance_key.load() & 0xffffffffu; }
};

} // namespace orr::agent
