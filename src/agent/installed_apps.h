// The applications on disk: listing them, opening one by name, and showing this program's own
// executable (or bundle) in the file manager.
//
// The list is the byte-ordered union of two sources: application bundles (".app" entries in the
// macOS application folders and one level of vendor folders below them, under a root that tests
// move) and the desktop's catalog of applications. Names match those of the running applications
// and the frontmost application.
//
// open_app launches only a catalog entry whose name (or, failing that, whose name in the user's
// language) matches exactly; a name is never handed to a command or read as a path. A name no entry bears is not an
// error (the answer stays null, as with `open -a`), and nothing is launched.
//
// Blocking (folder walks, reading the catalog): the dispatcher runs these on workers.
#pragma once

#include "core/result.h"
#include "platform/api/app_catalog.h"
#include "platform/api/opener.h"

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orr::agent {

inline constexpr std::string_view app_name_required_text = "App name required";

// "/Applications", "/System/Applications", "/System/Applications/Utilities" under `root`, then
// "<home>/Applications" when `home` is set.
std::vector<std::filesystem::path> application_folders(
    const std::filesystem::path& root, const std::optional<std::string>& home);
// Names of the ".app" entries in each folder and in its subfolders one level down (byte order,
// each name once). Missing or unreadable folders and entries are passed over.
std::vector<std::string> scan_app_bundles(const std::vector<std::filesystem::path>& folders);

std::vector<std::string> list_installed_apps(
    platform::AppCatalog& catalog, const std::vector<std::filesystem::path>& bundle_folders);

Result<void> open_app(platform::AppCatalog& catalog, std::string_view name);

// The bundle holding `executable` (three folders up, ending in ".app"), or the executable itself.
std::string reveal_target(const std::filesystem::path& executable);
// Shows reveal_target of the running executable (as `running_executable` finds it) and hands its
// text, or the failure, to `done`.
void reveal_app_bundle(platform::Opener& opener, std::function<void(Result<std::string>)> done,
    const std::function<Result<std::filesystem::path>()>& running_executable);

} // namespace orr::agent
