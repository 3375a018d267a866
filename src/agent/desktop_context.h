// The desktop services the agent's context capture works with, gathered in one place: the
// clipboard and synthetic keys of the selection capture, the script host of the front-application,
// page and application-context queries, the process runner for the children the agent starts
// itself, the application catalog, the file-manager opener and the version lookup, with the
// running-applications cache of the application context.
//
// Built once by the composition root (or a test) and borrowed by everything that uses it; the
// services must outlive it. The commands that use it are put into the dispatcher's table by
// install_desktop_context_commands.
#pragma once

#include "agent/app_context.h"
#include "agent/open_url.h"
#include "agent/selection.h"
#include "commands/bodies.h"
#include "core/runtime.h"
#include "platform/api/app_catalog.h"
#include "platform/api/app_version.h"
#include "platform/api/opener.h"

#include <filesystem>
#include <functional>

namespace orr::agent {

struct DesktopContext {
    platform::Clipboard* clipboard = nullptr;
    platform::KeyboardSynth* keyboard = nullptr;
    platform::AccessibilityTrust* trust = nullptr;
    platform::ScriptHost* scripts = nullptr;
    platform::ProcessRunner* processes = nullptr;
    platform::AppCatalog* catalog = nullptr;
    platform::Opener* opener = nullptr;
    platform::AppVersionSource* versions = nullptr;
    Runtime* runtime = nullptr;
    // Where the application bundles are looked for ("/" in the product).
    std::filesystem::path bundle_root = "/";
    std::function<Result<std::filesystem::path>()> running_executable;
    RunningAppsCache running_apps;

    SelectionPorts selection() { return { clipboard, keyboard, trust, &runtime->clock() }; }
    OpenUrlPorts links() { return { scripts, processes }; }
    AppContextPorts app_context() { return { scripts, versions, processes, &runtime->clock() }; }
};

// open_url, open_app, list_installed_apps, get_active_app_context and reveal_app_bundle.
void install_desktop_context_commands(CommandBodies& bodies, DesktopContext& context);

} // namespace orr::agent
