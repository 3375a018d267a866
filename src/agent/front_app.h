// The frontmost application, the URL of its page and the page's visible text, asked of the
// script host with the agent's own scripts.
//
// Each query is one script run and never fails: a host that cannot start the script, or a
// script that exits with an error, gives none (only the URL query logs that). The page-text
// query also has an overall deadline on the runtime's clock: a host that does not answer in
// time is left to finish on its own and the answer is none.
//
// Blocking; the summon flow and the recapture command run them on the runtime's blocking pool.
// The host and runtime must outlive any job they start.
#pragma once

#include "core/runtime.h"
#include "platform/api/script_host.h"

#include <chrono>
#include <optional>
#include <string>

namespace orr::agent {

struct FrontApp {
    std::optional<std::string> app;
    std::optional<std::string> url;
    bool operator==(const FrontApp&) const = default;
};

inline constexpr size_t page_text_max_scalars = 8000;
inline constexpr std::chrono::milliseconds page_text_deadline { 3000 };

FrontApp capture_front_app_and_url(platform::ScriptHost& host);
std::optional<std::string> capture_source_url(platform::ScriptHost& host);
// At most 8000 characters of the page's text; with no `app`, of the frontmost application.
std::optional<std::string> capture_page_text(
    platform::ScriptHost& host, Runtime& runtime, const std::optional<std::string>& app);

// The reading rules, apart from the runs.
FrontApp read_front_app_and_url(std::string_view output);
std::optional<std::string> read_page_text(std::string_view output);

} // namespace orr::agent
