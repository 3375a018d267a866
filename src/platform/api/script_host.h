// The script host: runs one of the agent's AppleScripts, or answers it from the desktop.
//
// The agent builds every script byte for byte and hands it over with its kind and the values it
// embeds. The host answers in the shape of an `osascript` child process (exit status or signal,
// standard output, standard error), so every rule for reading the answer stays with the caller.
// A failure to start is an error carrying the system's text.
//
// Hosts: one that runs `osascript -e TEXT` through the process runner, and the Linux desktop host,
// which answers each kind from the X11 session and AT-SPI and prints exactly what the script would
// print (its values cleaned of line feeds, carriage returns and tabs).
//
// Blocking; call it from a worker, never from the GTK main thread. Hosts keep no state a caller
// can see and may be used from several threads at once.
#pragma once

#include "core/result.h"
#include "platform/api/process.h"

#include <optional>
#include <string>
#include <string_view>

namespace orr::platform {

enum class ScriptKind {
    // "name|||url" of the frontmost application and, for a known browser, its active page.
    FrontAppAndUrl,
    // The URL alone.
    SourceUrl,
    // The visible text of the front page of `app_name`, or of the frontmost application.
    PageText,
    // The frontmost application's name.
    FrontAppName,
    // Open `url` in the browser `app_name`: as a new document or tab, or in a new tab of its
    // front window. Exit status 0 means it was opened.
    OpenInDocumentBrowser,
    OpenInTabBrowser,
    // Six lines: application, front window title, URL, tab title, application path, and (only
    // with `include_running_apps`) the running applications joined by tabs.
    ActiveContext,
};

std::string_view script_kind_name(ScriptKind kind);

struct ScriptParams {
    std::optional<std::string> app_name;
    // The URL as the caller checked it, before any escaping for the script.
    std::optional<std::string> url;
    bool include_running_apps = false;

    bool operator==(const ScriptParams&) const = default;
};

struct ScriptRequest {
    ScriptKind kind;
    std::string text;
    ScriptParams params;
    // Where the child's output goes: captured for the queries; the open kinds let the script's
    // messages reach our own standard error.
    OutputStreams output = OutputStreams::Capture;

    bool operator==(const ScriptRequest&) const = default;
};

class ScriptHost {
public:
    virtual ~ScriptHost() = default;
    virtual Result<ProcessOutput> run(const ScriptRequest& request) = 0;
};

inline std::string_view script_kind_name(ScriptKind kind)
{
    switch (kind) {
    case ScriptKind::FrontAppAndUrl:
        return "front-app-and-url";
    case ScriptKind::SourceUrl:
        return "source-url";
    case ScriptKind::PageText:
        return "page-text";
    case ScriptKind::FrontAppName:
        return "front-app-name";
    case ScriptKind::OpenInDocumentBrowser:
        return "open-in-document-browser";
    case ScriptKind::OpenInTabBrowser:
        return "open-in-tab-browser";
    case ScriptKind::ActiveContext:
        return "active-context";
    }
    return "unknown";
}

} // namespace orr::platform
