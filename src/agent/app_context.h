// The active application's context for the capture and guidance pages: the frontmost
// application, its front window, a known browser's page, its version, a local editor sidecar's
// state and the applications the user could switch to.
//
// One context script through the script host, then at most one version lookup and one `curl`
// request to the sidecar (bounded to 0.15 s by curl itself). The running-applications list is
// cached for a few seconds; while the cache is fresh the script leaves its process enumeration
// out. Never fails: every fault gives null members or an empty list.
//
// Blocking; the dispatcher runs the command on a worker. The cache's lock is held only to copy or
// replace the entry.
#pragma once

#include "core/clock.h"
#include "core/json.h"
#include "core/mutex.h"
#include "platform/api/app_version.h"
#include "platform/api/process.h"
#include "platform/api/script_host.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orr::agent {

class RunningAppsCache {
public:
    struct Entry {
        Clock::MonotonicTime at;
        std::vector<std::string> names;
    };

    // The cached list while it is fresh (whole seconds since it was stored at most 4); none when
    // stale, empty or broken.
    std::optional<std::vector<std::string>> fresh(const Clock& clock);
    // Replaces the entry; skipped when the lock is broken.
    void store(const Clock& clock, std::vector<std::string> names);

    std::optional<Entry> snapshot_for_testing();
    void poison_for_testing() { m_entry.mark_broken(); }

private:
    PoisonableMutex<std::optional<Entry>> m_entry;
};

struct AppContextPorts {
    platform::ScriptHost* scripts = nullptr;
    platform::AppVersionSource* versions = nullptr;
    platform::ProcessRunner* processes = nullptr;
    Clock* clock = nullptr;
};

json get_active_app_context(const AppContextPorts& ports, RunningAppsCache& cache);

// The sidecar port for an application name: 8765 blender, 8766 fusion, 8767 resolve or davinci.
std::optional<int> sidecar_port(std::string_view app);
// A sidecar's answer: the whole value when it is one JSON object whose "ok" is true.
std::optional<json> read_sidecar_state(std::string_view output);

} // namespace orr::agent
