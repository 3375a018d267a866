/*
 * Finds applications by merging ".app" names from a two-level folder walk with the desktop
 * catalog, launches a catalog entry by name, and works out which path to show for the running
 * executable. The walk uses the error-code forms of the filesystem calls, so a missing or
 * unreadable folder shortens the list instead of failing the command. Sets do the sorting and the
 * removal of duplicates.
 */
#include "agent/installed_apps.h"

#include "core/unicode.h"

#include <cerrno>
#include <set>
#include <system_error>

namespace orr::agent {
namespace {

namespace fs = std::filesystem;

// The text after the last dot of a file name; none when the only dot is the first character.
std::optional<std::string_view> extension_of(std::string_view file_name)
{
    // "Notes.app" gives "app", "Notes." gives an empty extension, and ".app" gives none, so a bare
    // ".app" entry never counts as a bundle.
    size_t dot = file_name.rfind('.');
    if (dot == std::string_view::npos || dot == 0)
        return std::nullopt;
    return file_name.substr(dot + 1);
}

void scan_folder(const fs::path& folder, std::set<std::string>& names)
{
    std::error_code error;
    fs::directory_iterator it(folder, error);
    if (error)
        return;
    for (; it != fs::directory_iterator(); it.increment(error)) {
        if (error)
            return;
        std::string file_name = it->path().filename().string();
        // An empty optional compares unequal to "app", so names without an extension are skipped
        // too. The match is case-sensitive: "Notes.APP" is passed over.
        if (extension_of(file_name) != "app")
            continue;
        // The 4 is the length of ".app", which the test above guarantees is there: "Notes.app" has
        // 9 characters and leaves "Notes".
        std::string stem = file_name.substr(0, file_name.size() - 4);
        if (is_valid_utf8(stem))
            names.insert(std::move(stem));
    }
}

std::optional<fs::path> parent_of(const fs::path& path)
{
    // The parent of "/" is "/" itself, so without this check climbing would stay at the root
    // instead of reporting that nothing is above it.
    if (!path.has_relative_path())
        return std::nullopt;
    return path.parent_path();
}

} // namespace

std::vector<fs::path> application_folders(const fs::path& root, const std::optional<std::string>& home)
{
    std::vector<fs::path> folders
        = { root / "Applications", root / "System/Applications", root / "System/Applications/Utilities" };
    if (home)
        folders.push_back(fs::path(*home) / "Applications");
    return folders;
}

std::vector<std::string> scan_app_bundles(const std::vector<fs::path>& folders)
{
    std::set<std::string> names;
    for (const auto& folder : folders) {
        scan_folder(folder, names);
        std::error_code error;
        fs::directory_iterator it(folder, error);
        if (error)
            continue;
        for (; it != fs::directory_iterator(); it.increment(error)) {
            if (error)
                break;
            std::error_code type_error;
            if (!fs::is_directory(it->path(), type_error))
                continue;
            // A bundle is itself a directory and scan_folder has already taken its name; walking
            // into it would list applications nested inside it as if they were installed
            // separately.
            if (extension_of(it->path().filename().string()) == "app")
                continue;
            scan_folder(it->path(), names);
        }
    }
    return { names.begin(), names.end() };
}

std::vector<std::string> list_installed_apps(platform::AppCatalog& catalog, const std::vector<fs::path>& bundle_folders)
{
    std::vector<std::string> bundles = scan_app_bundles(bundle_folders);
    std::set<std::string> names(bundles.begin(), bundles.end());
    for (auto& entry : catalog.entries())
        names.insert(std::move(entry.name));
    return { names.begin(), names.end() };
}

Result<void> open_app(platform::AppCatalog& catalog, std::string_view name)
{
    std::string_view wanted = trim_white_space(name);
    if (wanted.empty())
        return Error(std::string(app_name_required_text));
    // The agent's own name first; the name in the user's language only when no entry bears it.
    std::vector<platform::AppEntry> entries = catalog.entries();
    // Two full passes, so an entry whose localized name matches cannot win over a later entry
    // whose own name does. Within a pass the first match is launched.
    for (const auto& entry : entries) {
        if (entry.name == wanted)
            return catalog.launch(entry);
    }
    for (const auto& entry : entries) {
        if (entry.localized_name == wanted)
            return catalog.launch(entry);
    }
    return {};
}

std::string reveal_target(const fs::path& executable)
{
    // For "/Applications/X.app/Contents/MacOS/x" this gives the MacOS folder, and the two loop
    // steps climb to Contents and then X.app. For "/usr/bin/x" the climb ends at "/", which has no
    // ".app" name, so the executable itself is returned.
    std::optional<fs::path> bundle = parent_of(executable);
    for (int level = 0; level < 2 && bundle; ++level)
        bundle = parent_of(*bundle);
    if (bundle && extension_of(bundle->filename().string()) == "app")
        return decode_lossy(bundle->string());
    return decode_lossy(executable.string());
}

void reveal_app_bundle(platform::Opener& opener, std::function<void(Result<std::string>)> done,
    const std::function<Result<fs::path>()>& executable)
{
    auto path = executable();
    // On this path `done` runs before the function returns, so callers must be ready for an
    // immediate answer.
    if (path.is_error()) {
        done(path.release_error());
        return;
    }
    std::string target = reveal_target(path.value());
    // The callback keeps its own copy of the target, because the local one is gone if the answer
    // comes after this function returns.
    opener.reveal(target, [target, done = std::move(done)](Result<void> shown) {
        if (shown.is_error())
            done(shown.release_error());
        else
            done(target);
    });
}

} // namespace orr::agent
