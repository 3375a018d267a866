// The one collector of the process: where the user's files are, where the collector keeps its
// own, and the state that lasts from pass to pass.
//
// The application creates it on first use and shares it (std::shared_ptr) between the sync loop,
// the passes it starts and the commands. Passes run on runtime workers; the device command runs
// `identity` from wherever the dispatcher runs it. The in-flight flag admits one pass at a time:
// a pass that finds it set does nothing and reports success. Each piece of shared state has a
// lock of its own, held for one map operation and never across file or network work.
#pragma once

#include "core/json.h"
#include "core/result.h"
#include "orrivale-sync/folders/known_folders.h"
#include "orrivale-sync/io/environment.h"
#include "orrivale-sync/io/file_write.h"
#include "orrivale-sync/pass/checkpoints.h"
#include "orrivale-sync/pass/progress.h"
#include "orrivale-sync/pass/report.h"
#include "orrivale-sync/service/http_client.h"
#include "orrivale-sync/service/identity.h"
#include "orrivale-sync/service/pass_context.h"
#include "orrivale-sync/service/wire.h"

#include <atomic>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace orrivale_sync {

// Holds the collector's in-flight flag for one pass; released on every way out of the pass.
class InFlightGuard {
public:
    // None when another pass holds the flag.
    static std::optional<InFlightGuard> take(std::atomic<bool>& flag);
    InFlightGuard(InFlightGuard&& other) noexcept
        : m_flag(std::exchange(other.m_flag, nullptr))
    {
    }
    InFlightGuard(const InFlightGuard&) = delete;
    InFlightGuard& operator=(const InFlightGuard&) = delete;
    InFlightGuard& operator=(InFlightGuard&&) = delete;
    ~InFlightGuard();

private:
    explicit InFlightGuard(std::atomic<bool>& flag)
        : m_flag(&flag)
    {
    }
    std::atomic<bool>* m_flag;
};

class Collector {
public:
    Collector(std::filesystem::path home, std::filesystem::path data_dir, std::string default_device_name,
        CollectorEnvironment environment = CollectorEnvironment::system(), HttpOptions http = {});

    const std::filesystem::path& home() const { return m_home; }
    const std::filesystem::path& data_dir() const { return m_data_dir; }
    const CollectorEnvironment& environment() const { return m_environment; }

    // Loads the device identity, or creates and stores it (see identity.h). Serialised, so two
    // racing first calls make one identity.
    orr::Result<DeviceIdentity> identity();
    // The coding agents and projects found under the home folder (the discovery reply).
    orr::Result<orr::ordered_json> discover() const;
    // A new HTTP client for one pass (90 s total time-out per request).
    orr::Result<std::unique_ptr<HttpClient>> client() const;

    // One whole pass with base URL `base_url` (no trailing "/") and bearer `token`.
    orr::Result<SyncReport> sync_once(std::string_view base_url, std::string_view token);

    // Announces this device and reads the enabled coding directories and note folders.
    orr::Result<DesktopSources> sources(const PassContext& pass);

    // The transcript half of a pass.
    orr::Result<SyncReport> sync_traces(
        const PassContext& pass, const std::string& device_id, const std::vector<sources::CodingSource>& projects);

    // Checkpoints, retry back-off and uploaded images.
    TraceCheckpoints& traces() { return m_traces; }
    folders::KnownFolders& known_folders() { return m_known_folders; }
    ProgressGate& progress_gate() { return m_progress_gate; }
    bool is_pass_running() const { return m_in_flight.load(); }

private:
    const std::filesystem::path m_home;
    const std::filesystem::path m_data_dir;
    const std::string m_default_device_name;
    const CollectorEnvironment m_environment;
    const HttpOptions m_http;

    std::mutex m_identity_mutex;
    TraceCheckpoints m_traces;
    folders::KnownFolders m_known_folders;
    ProgressGate m_progress_gate;
    std::mutex m_listing_error_mutex;
    std::string m_last_listing_error;
    std::atomic<bool> m_in_flight { false };
};

} // namespace orrivale_sync
