/*
 * Sends a web link to the front browser by script, with the desktop's handler as the fallback.
 * open_url checks the scheme first, asks the script host for the front application's name, and
 * lets browser_route pick a script kind from it. A script that succeeds ends the call. With no
 * route or a failed script, the link goes to a detached xdg-open, and the caller gets the result
 * of starting it.
 */
#include "agent/open_url.h"

#include "agent/applescripts.h"
#include "agent/script_answers.h"
#include "core/ascii.h"
#include "core/unicode.h"
#include "platform/api/app_catalog.h"

#include <algorithm>
#include <optional>

namespace orr::agent {
namespace {

using platform::ScriptKind;

bool has_web_scheme(std::string_view url)
{
    return starts_with_ignoring_ascii_case(url, "http://") || starts_with_ignoring_ascii_case(url, "https://");
}

// The script kind for a front application, by its exact name; none for any other application.
std::optional<ScriptKind> browser_route(std::string_view app)
{
    if (std::find(safari_family_browsers.begin(), safari_family_browsers.end(), app) != safari_family_browsers.end())
        return ScriptKind::OpenInDocumentBrowser;
    // A name outside both lists still gets the tab script when the platform catalogue knows it.
    // The document-browser list is tested earlier, so it wins for a name found in both.
    if (std::find(chromium_family_browsers.begin(), chromium_family_browsers.end(), app)
            != chromium_family_browsers.end()
        || platform::known_browser_by_name(app))
        return ScriptKind::OpenInTabBrowser;
    return std::nullopt;
}

std::string front_app_name(platform::ScriptHost& host)
{
    auto outcome = host.run({ ScriptKind::FrontAppName, std::string(front_app_name_script), {} });
    // A failed query gives an empty name instead of an error, so open_url carries on.
    return successful_output(outcome).value_or("");
}

} // namespace

Result<void> open_url(const OpenUrlPorts& ports, std::string_view url)
{
    std::string trimmed(trim_white_space(url));
    if (!has_web_scheme(trimmed))
        return Error(std::string(only_http_text));

    std::string app = front_app_name(*ports.scripts);
    // Escaped for the script's text only: the request's params and xdg-open take the trimmed link
    // as it is, because neither is script source.
    std::string escaped = escape_applescript_string(trimmed);
    if (auto kind = browser_route(app)) {
        std::string script = *kind == ScriptKind::OpenInDocumentBrowser ? open_in_document_browser_script(app, escaped)
                                                                        : open_in_tab_browser_script(app, escaped);
        platform::ScriptRequest request { *kind, std::move(script), {}, platform::OutputStreams::Inherit };
        request.params.app_name = app;
        request.params.url = trimmed;
        auto outcome = ports.scripts->run(request);
        if (outcome.is_ok() && outcome.value().succeeded())
            return {};
    }

    platform::ProcessSpec spec;
    spec.argv = { "xdg-open", trimmed };
    spec.output = platform::OutputStreams::Inherit;
    return ports.processes->spawn_detached(spec);
}

} // namespace orr::agent
