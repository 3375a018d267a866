/*
 * Runs the agent's scripts on the script host and turns their output into optional values,
 * reducing a failed run to none. The captures do the running and leave most of the parsing to the
 * read functions, which need no host. Only the page text goes through the runtime's blocking pool,
 * because its caller must be able to stop waiting.
 */
#include "agent/front_app.h"

#include "agent/applescripts.h"
#include "agent/script_answers.h"
#include "core/log.h"
#include "core/unicode.h"

namespace orr::agent {

using platform::ScriptKind;
using platform::ScriptRequest;

// The first separator decides: "Editor|||x|||y" is split into "Editor" and "x|||y". Without a
// separator the whole output is read as the application and there is no URL.
FrontApp read_front_app_and_url(std::string_view output)
{
    std::string text = decoded_trimmed(output);
    size_t separator = text.find("|||");
    if (separator == std::string::npos)
        return { script_value(text), std::nullopt };
    return { script_value(std::string_view(text).substr(0, separator)),
        script_value(std::string_view(text).substr(separator + 3)) };
}

std::optional<std::string> read_page_text(std::string_view output)
{
    auto text = script_value(decoded_trimmed(output));
    if (!text)
        return std::nullopt;
    return std::string(take_scalars(*text, page_text_max_scalars));
}

FrontApp capture_front_app_and_url(platform::ScriptHost& host)
{
    auto outcome = host.run(ScriptRequest { ScriptKind::FrontAppAndUrl, front_app_and_url_script(), {} });
    if (outcome.is_error() || !outcome.value().succeeded())
        return {};
    return read_front_app_and_url(outcome.value().stdout_bytes);
}

std::optional<std::string> capture_source_url(platform::ScriptHost& host)
{
    auto outcome = host.run(ScriptRequest { ScriptKind::SourceUrl, source_url_script(), {} });
    if (outcome.is_error())
        return std::nullopt;
    if (!outcome.value().succeeded()) {
        log_line("[Agent] ", "source URL osascript failed: " + decoded_trimmed(outcome.value().stderr_bytes));
        return std::nullopt;
    }
    return script_value(decoded_trimmed(outcome.value().stdout_bytes));
}

std::optional<std::string> capture_page_text(
    platform::ScriptHost& host, Runtime& runtime, const std::optional<std::string>& app)
{
    ScriptRequest request { ScriptKind::PageText, page_text_script(app), {} };
    request.params.app_name = app;
    // The job owns its request, because a run that misses the deadline goes on after this function
    // has returned.
    auto job = runtime.blocking([&host, request = std::move(request)]() -> std::optional<std::string> {
        auto outcome = host.run(request);
        if (outcome.is_error() || !outcome.value().succeeded())
            return std::nullopt;
        return read_page_text(outcome.value().stdout_bytes);
    });
    auto answer = job.wait_for(runtime.clock(), page_text_deadline);
    // The outer value is empty when the deadline passed, the inner one when the script gave no
    // text; callers see none for both.
    return answer ? *answer : std::nullopt;
}

} // namespace orr::agent
