/*
 * Runs one sync pass from start to end under a flag that a scoped guard takes and clears. The pass
 * opens its own HTTP client, gets the device identity, then posts to the service, whose answer
 * names the coding projects and folders to work on. These feed the transcript step and then the
 * folder step, so a failed source request stops the pass before either.
 */
#include "orrivale-sync/pass/collector.h"

#include "orrivale-sync/folders/folder_sync.h"
#include "orrivale-sync/service/errors.h"
#include "orrivale-sync/service/status_text.h"
#include "orrivale-sync/service/upload_answer.h"
#include "orrivale-sync/sources/discovery.h"

namespace orrivale_sync {

std::optional<InFlightGuard> InFlightGuard::take(std::atomic<bool>& flag)
{
    // The exchange reads and sets the flag in one step, so of two racing callers only one sees
    // false; a separate load and store could let both in.
    if (flag.exchange(true, std::memory_order_seq_cst))
        return std::nullopt;
    return InFlightGuard(flag);
}

InFlightGuard::~InFlightGuard()
{
    // A guard that was moved from holds null, so its destruction leaves the flag set for the guard
    // that now owns it.
    if (m_flag)
        m_flag->store(false, std::memory_order_seq_cst);
}

// m_traces is built from the member m_data_dir, not the parameter, which is already moved from;
// this relies on m_data_dir being declared first.
Collector::Collector(std::filesystem::path home, std::filesystem::path data_dir, std::string default_device_name,
    CollectorEnvironment environment, HttpOptions http)
    : m_home(std::move(home))
    , m_data_dir(std::move(data_dir))
    , m_default_device_name(std::move(default_device_name))
    , m_environment(std::move(environment))
    , m_http(std::move(http))
    , m_traces(m_data_dir)
{
}

orr::Result<orr::ordered_json> Collector::discover() const
{
    return sources::discover_local_coding_projects(sources::SourceLocations { m_home, m_environment.xdg_data_home });
}

orr::Result<DeviceIdentity> Collector::identity()
{
    std::lock_guard lock(m_identity_mutex);
    IdentitySources sources { m_environment.host_name, m_environment.new_uuid, {} };
    return load_or_create_identity(m_data_dir, m_default_device_name, sources);
}

orr::Result<std::unique_ptr<HttpClient>> Collector::client() const
{
    return HttpClient::create(m_http);
}

orr::Result<DesktopSources> Collector::sources(const PassContext& pass)
{
    std::string url = std::string(pass.base_url) + "/api/integrations/desktop/sources";
    std::string body = sources_request_body(pass.identity, m_known_folders.fresh(m_environment.monotonic_now()));
    HttpAnswer answer = TRY(pass.client.post_json(url, pass.token, body));
    // Tested before the general check, which would otherwise turn a 401 into a plain text error.
    if (answer.status == 401)
        return unauthorized();
    if (!answer.is_success())
        return orr::Error("source list returned " + status_text(answer.status) + ": " + answer_text(answer));
    std::string text = TRY(answer.read_body());
    auto decoded = decode_desktop_sources(text);
    if (decoded.is_error())
        return std::move(decoded).error().with_context("error decoding response body");
    return decoded.release_value();
}

orr::Result<SyncReport> Collector::sync_once(std::string_view base_url, std::string_view token)
{
    auto guard = InFlightGuard::take(m_in_flight);
    if (!guard)
        return SyncReport {};

    auto client_handle = TRY(client());
    DeviceIdentity device = TRY(identity());
    const PassContext pass { *client_handle, base_url, token, device };
    DesktopSources answer = TRY(sources(pass));
    // An error from the transcripts returns before the folders are synced; one from the folders
    // takes the place of the finished report.
    SyncReport report = TRY(sync_traces(pass, answer.device_id, answer.coding_projects));
    TRY(folders::sync_folders(pass, m_known_folders, answer.folders, m_environment));
    return report;
}

} // namespace orrivale_sync
