/*
 * Answers a trace sync request with an empty report when there are no projects, and with an error
 * otherwise.
 */
#include "orrivale-sync/src/lib/collector.h"

namespace orrivale_sync {

orr::Result<SyncReport> Collector::sync_traces(const DeviceIdentity&, HttpClient&, std::string_view, std::string_view,
    const std::string&, const std::vector<sources::CodingSource>& projects)
{
    if (projects.empty())
        return SyncReport {};
    return orr::Error("sync_traces is not available in this build yet");
}

} // namespace orrivale_sync
