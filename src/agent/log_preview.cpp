/*
 * Turns user text into a debug-form excerpt or a bare length, depending on one process-wide switch
 * that is settled from the environment on first use and can be overridden for a scope.
 */
#include "agent/log_preview.h"

#include "core/debug_text.h"
#include "core/unicode.h"

#include <atomic>
#include <cstdlib>
#include <cstring>

namespace orr::agent {
namespace {

// -1: not decided yet (read from the environment on first use), 0: off, 1: on.
std::atomic<int> g_previews { -1 };

} // namespace

bool log_previews_enabled()
{
    int state = g_previews.load();
    if (state < 0) {
        const char* value = std::getenv("ORRIVALE_LOG_PREVIEWS");
        int wanted = value && std::strcmp(value, "1") == 0 ? 1 : 0;
        // Exchanges only while the value is still -1, so a choice stored meanwhile by another
        // thread is kept; the reload then picks up whichever value won.
        g_previews.compare_exchange_strong(state, wanted);
        state = g_previews.load();
    }
    return state == 1;
}

std::string log_preview(std::string_view text, std::size_t max_scalars)
{
    if (log_previews_enabled())
        return debug_form(take_scalars(text, max_scalars));
    return "<" + std::to_string(count_scalars(text)) + " chars>";
}

ScopedLogPreviews::ScopedLogPreviews(bool enabled)
    : m_previous(g_previews.exchange(enabled ? 1 : 0))
{
}

ScopedLogPreviews::~ScopedLogPreviews()
{
    // Puts back -1 as well, so a switch undecided before the scope is read from the environment
    // afterwards.
    g_previews.store(m_previous);
}

} // namespace orr::agent
