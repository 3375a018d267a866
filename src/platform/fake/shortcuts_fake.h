// A recording global-shortcut service. Every call lands in calls() as "register <combo>" or
// "unregister <combo>" (combo like "Super+Shift+Space"); fail_next_register/unregister make the
// next such call fail with the given text (and error code). press()/release() play the system's part.
// Main thread only, as the real service.
#pragma once

#include "platform/api/shortcuts.h"

#include <deque>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace orr::platform::fake {

std::string combination_name(const KeyCombination& combination);

class FakeShortcutService final : public ShortcutService {
public:
    Result<void> register_shortcut(const KeyCombination& combination, ShortcutHandler handler) override;
    Result<void> unregister_shortcut(const KeyCombination& combination) override;

    void fail_next_register(std::string message, std::string code = {})
    {
        m_register_failures.push_back(Error(std::move(message), std::move(code)));
    }
    // The refusal of a combination that another program holds.
    void hold_elsewhere_next(const KeyCombination& combination)
    {
        fail_next_register(
            describe_combination(combination) + " is held by another program", std::string(shortcut_held_elsewhere));
    }
    void fail_next_unregister(std::string message) { m_unregister_failures.push_back(Error(std::move(message))); }
    // Calls the handler of a registered combination; false when none is registered.
    bool press(const KeyCombination& combination, uint32_t event_time = 0);
    bool release(const KeyCombination& combination, uint32_t event_time = 0);

    const std::vector<std::string>& calls() const { return m_calls; }
    void clear_calls() { m_calls.clear(); }
    std::vector<std::string> registered() const;

private:
    std::vector<std::string> m_calls;
    std::map<std::string, ShortcutHandler> m_registered;
    std::deque<Error> m_register_failures;
    std::deque<Error> m_unregister_failures;
};

} // namespace orr::platform::fake
