// The XDG desktop entries of the installed applications, as the agent's application catalog.
//
// Entries come from "applications/" (and its subfolders: "kde/foo.desktop" has the id
// "kde-foo") under $XDG_DATA_HOME, then each folder of $XDG_DATA_DIRS; an id found in an earlier
// folder hides the same id later, and a Hidden entry hides it altogether. Only entries of type
// Application with a valid UTF-8 Name count; one that cannot be read or parsed is skipped. The
// list leaves out entries marked NoDisplay, those whose TryExec program is missing, and those that
// OnlyShowIn/NotShowIn keep away from $XDG_CURRENT_DESKTOP; identity lookups still see them, since
// such an application may well have a window.
//
// Names: the entry's unlocalised Name, except for the known browsers, which keep their fixed
// names (app_catalog.h), so that a name stands for the same application everywhere.
//
// The catalog re-reads the folders when one of them changed (by modification time); launching
// goes through GIO's desktop-entry launcher and never waits for the application.
#pragma once

#include "platform/api/app_catalog.h"

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace orr::platform::linux_backend {

struct DesktopEntry {
    std::string id; // without ".desktop"
    std::filesystem::path path;
    std::string name; // the agent's name for it
    std::string localized_name; // Name in the user's language, else `name`
    std::optional<std::string> startup_wm_class;
    bool listed = true; // shown in the installed list
};

// The folders whose "applications/" hold entries, in the order they count.
std::vector<std::filesystem::path> xdg_data_dirs();

// Every entry of type Application, first id wins; `current_desktops` is $XDG_CURRENT_DESKTOP split.
std::vector<DesktopEntry> read_desktop_entries(
    const std::vector<std::filesystem::path>& data_dirs, const std::vector<std::string>& current_desktops);

// The entry of a window's application: StartupWMClass equal to the window's class (or instance),
// else the id equal to the lower-cased class, else to the instance.
const DesktopEntry* entry_for_window(
    const std::vector<DesktopEntry>& entries, const std::string& wm_instance, const std::string& wm_class);

class DesktopCatalog final : public AppCatalog {
public:
    // Reads from `data_dirs` (the XDG ones when empty).
    explicit DesktopCatalog(std::vector<std::filesystem::path> data_dirs = {});
    ~DesktopCatalog() override;

    std::vector<AppEntry> entries() override;
    Result<void> launch(const AppEntry& entry) override;

    // Every entry, listed or not (for naming running applications).
    std::vector<DesktopEntry> all_entries();

private:
    struct State;
    std::unique_ptr<State> m_state;
};

} // namespace orr::platform::linux_backend
