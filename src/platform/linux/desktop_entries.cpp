#include "platform/linux/desktop_entries.h"

#include "core/ascii.h"
#include "core/unicode.h"

#include <gio/gdesktopappinfo.h>
#include <gio/gio.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <mutex>
#include <set>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

namespace orr::platform::linux_backend {
namespace {

namespace fs = std::filesystem;

constexpr const char* group = "Desktop Entry";

std::vector<std::string> split(std::string_view text, char separator)
{
    std::vector<std::string> parts;
    size_t start = 0;
    while (start <= text.size()) {
        size_t at = text.find(separator, start);
        std::string part(text.substr(start, at == std::string_view::npos ? std::string_view::npos : at - start));
        if (!part.empty())
            parts.push_back(std::move(part));
        if (at == std::string_view::npos)
            break;
        start = at + 1;
    }
    return parts;
}

std::optional<std::string> key_string(GKeyFile* file, const char* key)
{
    gchar* value = g_key_file_get_string(file, group, key, nullptr);
    if (!value)
        return std::nullopt;
    std::string out(value);
    g_free(value);
    return out;
}

bool key_true(GKeyFile* file, const char* key)
{
    GError* error = nullptr;
    gboolean value = g_key_file_get_boolean(file, group, key, &error);
    if (error) {
        g_error_free(error);
        return false;
    }
    return value;
}

std::vector<std::string> key_list(GKeyFile* file, const char* key)
{
    auto value = key_string(file, key);
    return value ? split(*value, ';') : std::vector<std::string> {};
}

// Whether `program` names an executable file, by path or on PATH.
bool program_exists(const std::string& program)
{
    if (program.find('/') != std::string::npos)
        return ::access(program.c_str(), X_OK) == 0;
    const char* path = std::getenv("PATH");
    for (const auto& dir : split(path ? path : "/usr/local/bin:/usr/bin:/bin", ':')) {
        std::string candidate = dir + "/" + program;
        if (::access(candidate.c_str(), X_OK) == 0)
            return true;
    }
    return false;
}

bool shown_in(const std::vector<std::string>& only, const std::vector<std::string>& not_in,
    const std::vector<std::string>& desktops)
{
    auto any_in = [&](const std::vector<std::string>& list) {
        return std::any_of(desktops.begin(), desktops.end(),
            [&](const std::string& d) { return std::find(list.begin(), list.end(), d) != list.end(); });
    };
    if (!only.empty() && !any_in(only))
        return false;
    return !any_in(not_in);
}

// An entry file: none when it is not an application entry worth naming. `hidden` tells whether
// the file hides its id (Hidden=true) rather than just not counting.
std::optional<DesktopEntry> parse_entry(
    const fs::path& path, std::string id, const std::vector<std::string>& desktops, bool& hidden)
{
    hidden = false;
    GKeyFile* file = g_key_file_new();
    GError* error = nullptr;
    bool loaded = g_key_file_load_from_file(file, path.c_str(), G_KEY_FILE_NONE, &error);
    if (error)
        g_error_free(error);
    std::optional<DesktopEntry> entry;
    if (loaded && g_key_file_has_group(file, group)) {
        hidden = key_true(file, "Hidden");
        auto type = key_string(file, "Type");
        auto name = key_string(file, "Name");
        if (!hidden && type == "Application" && name && !name->empty() && is_valid_utf8(*name)) {
            entry = DesktopEntry {};
            entry->id = std::move(id);
            entry->path = path;
            const KnownBrowser* browser = known_browser_by_id(entry->id);
            entry->name = browser ? std::string(browser->name) : *name;
            gchar* localized = g_key_file_get_locale_string(file, group, "Name", nullptr, nullptr);
            entry->localized_name = localized && is_valid_utf8(localized) ? std::string(localized) : entry->name;
            g_free(localized);
            entry->startup_wm_class = key_string(file, "StartupWMClass");
            auto try_exec = key_string(file, "TryExec");
            entry->listed = !key_true(file, "NoDisplay") && (!try_exec || program_exists(*try_exec))
                && shown_in(key_list(file, "OnlyShowIn"), key_list(file, "NotShowIn"), desktops);
        }
    }
    g_key_file_free(file);
    return entry;
}

// Every "*.desktop" below `folder`, with its id.
void collect_files(const fs::path& folder, const std::string& prefix,
    std::vector<std::pair<std::string, fs::path>>& out, int depth = 0)
{
    if (depth > 8)
        return;
    std::error_code error;
    fs::directory_iterator it(folder, error);
    if (error)
        return;
    std::vector<fs::directory_entry> items;
    for (; it != fs::directory_iterator(); it.increment(error)) {
        if (error)
            break;
        items.push_back(*it);
    }
    std::sort(items.begin(), items.end(), [](const auto& a, const auto& b) { return a.path() < b.path(); });
    for (const auto& item : items) {
        std::string file_name = item.path().filename().string();
        std::error_code type_error;
        if (item.is_directory(type_error)) {
            collect_files(item.path(), prefix + file_name + "-", out, depth + 1);
        } else if (file_name.size() > 8 && file_name.ends_with(".desktop")) {
            out.emplace_back(prefix + file_name.substr(0, file_name.size() - 8), item.path());
        }
    }
}

// The modification times of every folder the entries come from: a change adds, removes or
// renames an entry.
std::string folder_stamp(const std::vector<fs::path>& data_dirs)
{
    std::ostringstream stamp;
    std::vector<fs::path> pending;
    for (const auto& dir : data_dirs)
        pending.push_back(dir / "applications");
    while (!pending.empty()) {
        fs::path folder = pending.back();
        pending.pop_back();
        struct stat info { };
        if (::stat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode))
            continue;
        stamp << folder.native() << ':' << info.st_mtim.tv_sec << '.' << info.st_mtim.tv_nsec << ';';
        std::error_code error;
        for (fs::directory_iterator it(folder, error); !error && it != fs::directory_iterator(); it.increment(error)) {
            std::error_code type_error;
            if (it->is_directory(type_error))
                pending.push_back(it->path());
        }
    }
    return stamp.str();
}

} // namespace

std::vector<fs::path> xdg_data_dirs()
{
    std::vector<fs::path> dirs;
    const char* home_data = std::getenv("XDG_DATA_HOME");
    if (home_data && *home_data && fs::path(home_data).is_absolute()) {
        dirs.emplace_back(home_data);
    } else if (const char* home = std::getenv("HOME"); home && *home) {
        dirs.push_back(fs::path(home) / ".local/share");
    }
    const char* system = std::getenv("XDG_DATA_DIRS");
    std::vector<std::string> listed = split(system && *system ? system : "/usr/local/share:/usr/share", ':');
    for (const auto& dir : listed) {
        if (fs::path(dir).is_absolute())
            dirs.emplace_back(dir);
    }
    return dirs;
}

std::vector<DesktopEntry> read_desktop_entries(
    const std::vector<fs::path>& data_dirs, const std::vector<std::string>& current_desktops)
{
    std::vector<DesktopEntry> entries;
    std::set<std::string> seen;
    for (const auto& dir : data_dirs) {
        std::vector<std::pair<std::string, fs::path>> files;
        collect_files(dir / "applications", "", files);
        for (auto& [id, path] : files) {
            if (!seen.insert(id).second)
                continue;
            bool hidden = false;
            if (auto entry = parse_entry(path, id, current_desktops, hidden))
                entries.push_back(std::move(*entry));
        }
    }
    return entries;
}

const DesktopEntry* entry_for_window(
    const std::vector<DesktopEntry>& entries, const std::string& wm_instance, const std::string& wm_class)
{
    for (const auto& entry : entries) {
        if (entry.startup_wm_class && (*entry.startup_wm_class == wm_class || *entry.startup_wm_class == wm_instance))
            return &entry;
    }
    for (const std::string& wanted : { ascii_lowercase(wm_class), ascii_lowercase(wm_instance) }) {
        if (wanted.empty())
            continue;
        for (const auto& entry : entries) {
            if (entry.id == wanted)
                return &entry;
        }
    }
    return nullptr;
}

struct DesktopCatalog::State {
    std::vector<fs::path> data_dirs;
    std::mutex mutex;
    std::string stamp;
    bool loaded = false;
    std::vector<DesktopEntry> entries;

    std::vector<fs::path> dirs() const { return data_dirs.empty() ? xdg_data_dirs() : data_dirs; }

    std::vector<DesktopEntry> snapshot()
    {
        std::vector<fs::path> folders = dirs();
        std::string now = folder_stamp(folders);
        std::lock_guard lock(mutex);
        if (!loaded || now != stamp) {
            const char* desktop = std::getenv("XDG_CURRENT_DESKTOP");
            entries = read_desktop_entries(folders, split(desktop ? desktop : "", ':'));
            stamp = now;
            loaded = true;
        }
        return entries;
    }
};

DesktopCatalog::DesktopCatalog(std::vector<fs::path> data_dirs)
    : m_state(std::make_unique<State>())
{
    m_state->data_dirs = std::move(data_dirs);
}

DesktopCatalog::~DesktopCatalog() = default;

std::vector<DesktopEntry> DesktopCatalog::all_entries()
{
    return m_state->snapshot();
}

std::vector<AppEntry> DesktopCatalog::entries()
{
    std::vector<AppEntry> out;
    for (const auto& entry : m_state->snapshot()) {
        if (entry.listed)
            out.push_back({ entry.id, entry.name, entry.localized_name });
    }
    return out;
}

Result<void> DesktopCatalog::launch(const AppEntry& wanted)
{
    std::optional<fs::path> path;
    for (const auto& entry : m_state->snapshot()) {
        if (entry.id == wanted.id && entry.listed)
            path = entry.path;
    }
    if (!path)
        return Error("no application " + wanted.id + " is installed");
    GDesktopAppInfo* info = g_desktop_app_info_new_from_filename(path->c_str());
    if (!info)
        return Error("the application " + wanted.id + " cannot be started");
    GError* error = nullptr;
    // Without a launch context's startup notification: the agent has no window of its own here.
    bool launched = g_app_info_launch(G_APP_INFO(info), nullptr, nullptr, &error);
    g_object_unref(info);
    if (!launched) {
        std::string message = error ? error->message : "the application could not be started";
        if (error)
            g_error_free(error);
        return Error(message);
    }
    return {};
}

} // namespace orr::platform::linux_backend
