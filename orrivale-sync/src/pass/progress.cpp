/*
 * Counts the transcripts left waiting per project, turns counts and refusals into one request
 * body, and posts it when the gate lets it through. The gate compares that body with the last one
 * recorded, so due comes before the post and sent only after a successful answer. Both get the
 * same clock reading, taken before the request.
 */
#include "orrivale-sync/pass/progress.h"

#include "orrivale-sync/service/status_text.h"

namespace orrivale_sync {

void note_remaining(RemainingMap& remaining, const sources::CodingSource& project, double candidate_mtime, double now)
{
    RemainingCounts& counts = remaining[project.project_directory];
    ++counts.remaining;
    // A transcript exactly 604,800 seconds old still counts as recent, and so does one dated after
    // now, where the difference is negative.
    if (now - candidate_mtime <= recent_window_seconds)
        ++counts.remaining_recent;
}

bool ProgressGate::due(const std::string& body, bool force, MonotonicTime now) const
{
    std::lock_guard lock(m_mutex);
    if (force || !m_last || m_last->first != body)
        return true;
    // The cast drops fractions: 599.9 seconds become 599, which is not yet due.
    auto elapsed = now > m_last->second ? std::chrono::duration_cast<std::chrono::seconds>(now - m_last->second)
                                        : std::chrono::seconds(0);
    return elapsed >= progress_resend_interval;
}

void ProgressGate::sent(std::string body, MonotonicTime at)
{
    std::lock_guard lock(m_mutex);
    m_last.emplace(std::move(body), at);
}

void send_sync_progress(const ProgressReport& report, ProgressGate& gate, const CollectorEnvironment& environment)
{
    std::vector<SyncProgressProject> projects;
    bool force = !report.failures.empty();
    // Projects with zero counts stay in the list, but a single one with, say, 3 waiting forces the
    // whole report past the gate.
    for (const auto& [directory, counts] : report.remaining) {
        projects.push_back({ directory, counts.remaining, counts.remaining_recent, report.remote_of(directory) });
        force = force || counts.remaining > 0;
    }
    std::string body = sync_progress_body(report.pass.identity, projects, report.failures);
    MonotonicTime now = environment.monotonic_now();
    if (!gate.due(body, force, now))
        return;
    std::string url = std::string(report.pass.base_url) + "/api/integrations/desktop/sync-progress";
    auto answer = report.pass.client.post_json(url, report.pass.token, body);
    if (answer.is_error()) {
        environment.log("[LocalIntegrations] progress report failed: " + answer.error().chain() + "\n");
        return;
    }
    if (!answer.value().is_success()) {
        environment.log("[LocalIntegrations] progress report failed: sync-progress returned "
            + status_text(answer.value().status) + "\n");
        return;
    }
    gate.sent(std::move(body), now);
}

} // namespace orrivale_sync
