// The application side of the coding-trace collector: the one shared Collector, the background
// sync loop, one pass from token to report, and the bodies of the three local-integration
// commands.
//
// One LocalIntegrations object lives for the whole process (the application's managed state);
// tests build their own with fakes. The loop and every requested pass run as tasks on the
// runtime; the token lookup may wait for the main loop, so no pass ever runs on the main thread.
// The collector is created on first use; a failure to find the home or data folder is not
// remembered, the next call tries again.
#pragma once

#include "core/result.h"
#include "orrivale-sync/pass/collector.h"
#include "orrivale-sync/pass/session_token_source.h"

#include <atomic>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>

namespace orr {
class Runtime;
}

namespace orr::local_integrations {

inline constexpr const char* default_device_name = "This Mac";
inline constexpr std::chrono::seconds first_pass_delay { 5 };
inline constexpr std::chrono::seconds pass_interval { 30 };

// The base URL of a pass by the one backend URL rule (context/backend_url.h), which the session
// cookie lookup follows too: `text` when present and not blank, else the built-in one, trimmed,
// parsed, without trailing "/". Fails with that rule's texts.
orr::Result<std::string> backend_url(const std::optional<std::string>& text, std::string_view production_base_url);

struct LocalIntegrationsConfig {
    std::string production_base_url;
    // The user's home folder and the application data folder; none when unavailable.
    std::function<std::optional<std::filesystem::path>()> home_dir;
    std::function<std::optional<std::filesystem::path>()> data_dir;
    std::shared_ptr<orrivale_sync::SessionTokenSource> tokens;
    orr::Runtime* runtime = nullptr;
    orrivale_sync::CollectorEnvironment environment = orrivale_sync::CollectorEnvironment::system();
    orrivale_sync::HttpOptions http;
};

// The folders of a real session: $HOME (or the password database) and
// $XDG_DATA_HOME/com.orrivale.app (default ~/.local/share/com.orrivale.app).
std::optional<std::filesystem::path> system_home_dir();
std::optional<std::filesystem::path> system_data_dir();

class LocalIntegrations {
public:
    explicit LocalIntegrations(LocalIntegrationsConfig config);

    // The shared collector, created on first use. Errors: "home directory is unavailable",
    // "app data directory is unavailable".
    orr::Result<std::shared_ptr<orrivale_sync::Collector>> collector();

    // One pass: token, collector, then the collector's pass. Returns the error text of a failed
    // pass, none on success (a missing token is success, with a warning printed once).
    std::optional<std::string> sync_once(const std::string& base_url);

    // Starts the loop as a runtime task: first pass 5 s from now, then 30 s after each pass ends.
    void start_sync_loop();
    // The loop itself; returns only when `stop` is requested (tests, shut-down).
    void run_sync_loop(std::stop_token stop);
    // Starts one pass at once as a task of its own and returns.
    void trigger_sync(const std::optional<std::string>& url);

    // Command bodies: the device identity as compact JSON text, and the discovery reply.
    orr::Result<std::string> device_json();
    orr::Result<std::string> discover_json();

    orr::Runtime& runtime() const { return *m_config.runtime; }

private:
    void log(std::string_view line) const;

    LocalIntegrationsConfig m_config;
    std::mutex m_collector_mutex;
    std::shared_ptr<orrivale_sync::Collector> m_collector;
    std::atomic<bool> m_token_warning_logged { false };
};

} // namespace orr::local_integrations
