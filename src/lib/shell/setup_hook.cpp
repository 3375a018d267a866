/*
 * Keeps one optional body per named set-up step, in the slot whose index is the step's place in
 * setup_step_order, so install() may be called in any order and run() just walks the slots.
 */
#include "lib/shell/setup_hook.h"

#include <algorithm>

namespace orr::shell {

Result<void> SetupHook::install(std::string_view step, SetupStep body)
{
    auto it = std::find(setup_step_order.begin(), setup_step_order.end(), step);
    if (it == setup_step_order.end())
        return Error("unknown set-up step `" + std::string(step) + "`");
    auto& slot = m_bodies[static_cast<size_t>(it - setup_step_order.begin())];
    if (slot)
        return Error("set-up step `" + std::string(step) + "` is already installed");
    // An empty body is refused because run() takes an empty slot for a step that was not
    // installed.
    if (!body)
        return Error("set-up step `" + std::string(step) + "` has no body");
    slot = std::move(body);
    return {};
}

Result<void> SetupHook::run(AppHandle& app) const
{
    for (const auto& body : m_bodies) {
        if (body)
            TRY(body(app));
    }
    return {};
}

std::vector<std::string> SetupHook::installed_steps() const
{
    std::vector<std::string> names;
    for (size_t i = 0; i < m_bodies.size(); ++i)
        if (m_bodies[i])
            names.emplace_back(setup_step_order[i]);
    return names;
}

} // namespace orr::shell
