// The applications installed for the user, as the desktop lists them, and launching one.
//
// An entry's `name` is the name the whole agent uses for an application: the same text names it
// in the installed list, among the running applications and as the frontmost application, so
// one name stands for one application everywhere. On Linux the entries are the XDG desktop
// entries of type Application that are not hidden and not marked NoDisplay; `name` is the
// entry's unlocalised Name, except for the known browsers, which keep the fixed names below.
//
// launch starts exactly the entry given (never a program named by a caller, never a path) and
// returns once it started; the application is not waited for.
//
// Callable from any thread except the GTK main thread (entries are read from disk); answers are
// consistent snapshots, re-read when the entries on disk change.
#pragma once

#include "core/result.h"

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orr::platform {

struct AppEntry {
    // The desktop-file id without ".desktop" ("org.gnome.gedit", "firefox-esr").
    std::string id;
    std::string name;
    // The name in the user's language, when the entry has one; else equal to `name`.
    std::string localized_name;

    bool operator==(const AppEntry&) const = default;
};

class AppCatalog {
public:
    virtual ~AppCatalog() = default;
    virtual std::vector<AppEntry> entries() = 0;
    virtual Result<void> launch(const AppEntry& entry) = 0;
};

// The browsers the Linux desktop knows how to ask for their page and how to open a link in.
enum class BrowserFamily {
    Firefox, // "--new-tab URL"
    Chromium, // "URL": a new tab in the running instance
};

struct KnownBrowser {
    std::string_view id; // desktop-file id, also the command that starts it
    std::string_view name; // the application name used for it everywhere
    BrowserFamily family;
};

inline constexpr std::array<KnownBrowser, 8> known_browsers = { {
    { "firefox", "Firefox", BrowserFamily::Firefox },
    { "firefox-esr", "Firefox ESR", BrowserFamily::Firefox },
    { "chromium", "Chromium", BrowserFamily::Chromium },
    { "google-chrome", "Google Chrome", BrowserFamily::Chromium },
    { "brave-browser", "Brave Browser", BrowserFamily::Chromium },
    { "microsoft-edge", "Microsoft Edge", BrowserFamily::Chromium },
    { "vivaldi-stable", "Vivaldi", BrowserFamily::Chromium },
    { "opera", "Opera", BrowserFamily::Chromium },
} };

inline const KnownBrowser* known_browser_by_id(std::string_view id)
{
    for (const auto& browser : known_browsers) {
        if (browser.id == id)
            return &browser;
    }
    return nullptr;
}

// Exact, case-sensitive.
inline const KnownBrowser* known_browser_by_name(std::string_view name)
{
    for (const auto& browser : known_browsers) {
        if (browser.name == name)
            return &browser;
    }
    return nullptr;
}

} // namespace orr::platform
