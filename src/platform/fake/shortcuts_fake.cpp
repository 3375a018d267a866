/*
 * Keeps registered handlers in a map keyed by the combination's text, so two combinations with the
 * same description are one entry. Register and unregister log the call first, then use up a
 * scripted failure if one waits, and only then apply the real checks. Press and release look up
 * the handler and call it directly, without adding to the log.
 */
#include "platform/fake/shortcuts_fake.h"

namespace orr::platform::fake {

std::string combination_name(const KeyCombination& combination)
{
    return describe_combination(combination);
}

Result<void> FakeShortcutService::register_shortcut(const KeyCombination& combination, ShortcutHandler handler)
{
    std::string name = combination_name(combination);
    m_calls.push_back("register " + name);
    // Failures are used in the order they were queued, one per call, and leave m_registered
    // untouched. They win over the checks below, so even an unknown key gets the scripted error.
    if (!m_register_failures.empty()) {
        Error failure = std::move(m_register_failures.front());
        m_register_failures.pop_front();
        return failure;
    }
    if (!is_shortcut_key_code(combination.code))
        return Error("unknown key `" + combination.code + "`");
    // A duplicate is refused and the first handler stays.
    if (m_registered.contains(name))
        return Error(name + " is registered already");
    m_registered[name] = std::move(handler);
    return {};
}

Result<void> FakeShortcutService::unregister_shortcut(const KeyCombination& combination)
{
    std::string name = combination_name(combination);
    m_calls.push_back("unregister " + name);
    if (!m_unregister_failures.empty()) {
        Error failure = std::move(m_unregister_failures.front());
        m_unregister_failures.pop_front();
        return failure;
    }
    // erase returns how many entries went, 0 or 1 for a map, so removal and the check for a
    // missing name are one step.
    if (m_registered.erase(name) == 0)
        return Error(name + " is not registered");
    return {};
}

// The handler runs before press returns, with event_time passed through unchanged.
bool FakeShortcutService::press(const KeyCombination& combination, uint32_t event_time)
{
    auto it = m_registered.find(combination_name(combination));
    if (it == m_registered.end())
        return false;
    it->second(ShortcutState::Pressed, event_time);
    return true;
}

bool FakeShortcutService::release(const KeyCombination& combination, uint32_t event_time)
{
    auto it = m_registered.find(combination_name(combination));
    if (it == m_registered.end())
        return false;
    it->second(ShortcutState::Released, event_time);
    return true;
}

// Names come in the map's sorted order, not in the order of registration.
std::vector<std::string> FakeShortcutService::registered() const
{
    std::vector<std::string> names;
    for (const auto& [name, handler] : m_registered)
        names.push_back(name);
    return names;
}

} // namespace orr::platform::fake
