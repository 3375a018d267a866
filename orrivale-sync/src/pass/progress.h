// Progress reports: how much of each enabled project is still waiting and which transcripts
// were refused, sent at the end of a transcript pass.
//
// An unchanged report with nothing waiting and nothing refused goes out at most once every 600
// seconds (the gate remembers the last body the service accepted, in memory only); every other
// report goes out at the pass that builds it. A failed report is logged and not recorded, so the
// next pass sends it again. Runs in the pass's task; the gate locks inside its own methods.
#pragma once

#include "orrivale-sync/io/environment.h"
#include "orrivale-sync/service/http_client.h"
#include "orrivale-sync/service/identity.h"
#include "orrivale-sync/service/pass_context.h"
#include "orrivale-sync/service/wire.h"

#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace orrivale_sync {

inline constexpr double recent_window_seconds = 604'800.0;
inline constexpr std::chrono::seconds progress_resend_interval { 600 };

struct RemainingCounts {
    uint64_t remaining = 0;
    uint64_t remaining_recent = 0;

    bool operator==(const RemainingCounts&) const = default;
};

// Project directory to its counts; std::map keeps ascending byte order of the directories.
using RemainingMap = std::map<std::string, RemainingCounts>;

// Counts one transcript left for a later pass under its project.
void note_remaining(RemainingMap& remaining, const sources::CodingSource& project, double candidate_mtime, double now);

class ProgressGate {
public:
    // Whether `body` must be sent: forced, nothing recorded yet, a different body, or at least
    // 600 whole seconds since the recorded one (a clock that reads earlier counts as no time).
    bool due(const std::string& body, bool force, MonotonicTime now) const;
    // Records the body the service accepted and the time that was given to `due`.
    void sent(std::string body, MonotonicTime at);

private:
    mutable std::mutex m_mutex;
    std::optional<std::pair<std::string, MonotonicTime>> m_last;
};

struct ProgressReport {
    const PassContext& pass;
    const RemainingMap& remaining;
    const std::vector<TraceFailure>& failures;
    // The normalised remote of a project directory, or none.
    std::function<std::optional<std::string>(const std::string& project_directory)> remote_of;
};

// Builds, gates and posts the report; failures are logged, never returned.
void send_sync_progress(const ProgressReport& report, ProgressGate& gate, const CollectorEnvironment& environment);

} // namespace orrivale_sync
