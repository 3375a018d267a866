// The transcript half of a sync pass (Collector::sync_traces).
//
// Lists every transcript, newest first, maps it to the enabled project that covers its working
// directory (or the project's repository root), and for each one decides: skip (not enabled,
// older than the project's bound, unchanged version, still being written), defer (not yet due
// for retry, or over the 50 uploads of a pass), record as unchanged, or upload. One transcript
// or store that cannot be read backs off alone; only a 401 answer ends the pass early, and then
// no progress is reported in that pass. The checkpoint file is written after every chunk the
// service accepts (so a killed process loses at most the chunk in flight) and at the end of a
// pass that changed any checkpoint; a pass ended by a 401 writes nothing more.
#include "orrivale-sync/pass/chunking.h"
#include "orrivale-sync/pass/collector.h"
#include "orrivale-sync/pass/upload.h"
#include "orrivale-sync/sources/candidate_text.h"
#include "orrivale-sync/sources/opencode.h"
#include "orrivale-sync/sources/projects.h"

#include <algorithm>
#include <unordered_map>

namespace orrivale_sync {

namespace {

constexpr double quiet_seconds = 10.0;
constexpr uint64_t stored_per_pass = 50;
// Beyond this a transcript is refused instead of read.
constexpr uint64_t transcript_read_limit = uint64_t { 2 } << 30;

const std::string& recorded_version(const TraceCheckpoint& checkpoint)
{
    if (auto* current = std::get_if<CurrentCheckpoint>(&checkpoint))
        return current->version;
    if (auto* failed = std::get_if<FailedCheckpoint>(&checkpoint))
        return failed->failed_version;
    return std::get<LegacyCheckpoint>(checkpoint).version;
}

// Whether the text is the one its checkpoint records (the last one stored, or the part accepted
// before a refusal): the recorded base is the whole text. Only a text of the recorded size can
// have the recorded digest, so the scan's digest of that prefix decides.
bool text_already_held(const std::optional<AppendBase>& recorded, const TraceScan& scan)
{
    return recorded && scan.size == recorded->size && scan.prefix && scan.prefix->digest == recorded->fingerprint;
}

} // namespace

orr::Result<SyncReport> Collector::sync_traces(
    const PassContext& pass, const std::string& device_id, const std::vector<sources::CodingSource>& projects)
{
    SyncReport report;
    if (projects.empty())
        return report;
    m_traces.load_trace_versions(device_id);

    std::optional<double> bound;
    for (const auto& project : projects) {
        if (!project.sync_after) {
            bound.reset();
            break;
        }
        bound = bound ? std::min(*bound, *project.sync_after) : *project.sync_after;
    }
    std::vector<sources::TraceCandidate> candidates = sources::collect_file_trace_candidates(m_home, bound);
    auto opencode
        = sources::collect_opencode_candidates(sources::SourceLocations { m_home, m_environment.xdg_data_home });
    {
        // A broken store must not stop the other transcripts; say so once per kind of failure.
        std::lock_guard lock(m_listing_error_mutex);
        std::string failure = opencode.is_error() ? opencode.error().chain() : std::string();
        if (!failure.empty() && failure != m_last_listing_error)
            m_environment.log("[LocalIntegrations] OpenCode sessions could not be listed: " + failure + "\n");
        m_last_listing_error = failure;
    }
    if (opencode.is_ok()) {
        for (auto& candidate : opencode.value())
            candidates.push_back(std::move(candidate));
    }
    std::stable_sort(candidates.begin(), candidates.end(),
        [](const sources::TraceCandidate& a, const sources::TraceCandidate& b) { return a.mtime > b.mtime; });

    const double now = m_environment.wall_seconds();
    std::unordered_map<std::string, std::string> project_directories;
    RemainingMap remaining;
    for (const auto& project : projects)
        remaining[project.project_directory];
    bool changed = false;

    for (auto& candidate : candidates) {
        const sources::CodingSource* project = sources::most_specific_source(projects, candidate.cwd);
        if (!project) {
            auto cached = project_directories.find(candidate.cwd);
            if (cached == project_directories.end()) {
                std::string directory = sources::path_text(sources::canonical_project_directory(candidate.cwd));
                cached = project_directories.emplace(candidate.cwd, std::move(directory)).first;
            }
            project = sources::most_specific_source(projects, cached->second);
            if (!project)
                continue;
        }
        if (project->sync_after && !(candidate.mtime >= *project->sync_after))
            continue;
        const std::string listed_version = trace_version(candidate.mtime, candidate.size);
        const std::string& key = candidate.source_key;
        std::optional<TraceCheckpoint> checkpoint = m_traces.checkpoint(key);
        if (checkpoint && recorded_version(*checkpoint) == listed_version)
            continue;
        if (now - candidate.mtime < quiet_seconds)
            continue;
        if (!m_traces.retry_due(key, now)) {
            ++report.deferred;
            note_remaining(remaining, *project, candidate.mtime, now);
            continue;
        }
        if (report.stored >= stored_per_pass) {
            note_remaining(remaining, *project, candidate.mtime, now);
            continue;
        }

        if (candidate.size > transcript_read_limit) {
            std::string reason = "transcript of " + std::to_string(candidate.size) + " bytes is over the "
                + std::to_string(transcript_read_limit) + " byte limit";
            m_environment.log("[LocalIntegrations] trace " + candidate.session_id + " refused (413): " + reason + "\n");
            m_traces.set_checkpoint(key, FailedCheckpoint { listed_version, 413, reason, std::nullopt, std::nullopt });
            m_traces.clear_retry(key);
            report.failures.push_back(
                { candidate.harness, candidate.session_id, project->project_directory, 413, reason, candidate.size });
            changed = true;
            continue;
        }
        // One streaming read for the size and the digest of the recorded base; the upload reads the
        // text again, one chunk at a time, so a transcript of any size is never held whole. Each
        // byte is hashed once: the scan hashes the base, the upload goes on from that hash.
        std::string held;
        std::optional<AppendBase> recorded = checkpoint ? recorded_append_base(*checkpoint) : std::nullopt;
        auto scanned = [&]() -> orr::Result<std::pair<TraceText, TraceScan>> {
            TraceText text = TRY(sources::candidate_trace_text(candidate, held));
            TraceScan scan = TRY(scan_trace(
                text, recorded ? std::optional<uint64_t>(recorded->size) : std::nullopt, ScanDigest::SizeOnly));
            return std::pair { text.bounded(scan.size), std::move(scan) };
        }();
        if (scanned.is_error()) {
            m_environment.log(
                "[LocalIntegrations] trace " + candidate.session_id + " will retry: " + scanned.error().chain() + "\n");
            m_traces.note_transient_failure(key, now);
            ++report.deferred;
            note_remaining(remaining, *project, candidate.mtime, now);
            continue;
        }
        auto [text, scan] = scanned.release_value();
        candidate.size = scan.size;

        if (text_already_held(recorded, scan)) {
            m_traces.set_checkpoint(key, CurrentCheckpoint { listed_version, scan.size, scan.prefix->digest });
            changed = true;
            continue;
        }
        std::optional<AppendBase> base = checkpoint ? trace_append_base(scan, *checkpoint) : std::nullopt;
        TraceUploadTarget target { candidate.harness, candidate.session_id, candidate.cwd, candidate.mtime };
        std::optional<orr::Sha256> base_hash;
        if (base)
            base_hash = std::move(scan.prefix->hash);
        // Each accepted chunk is kept on disk at once: a process killed later in the pass resumes
        // after it instead of sending the transcript again from byte 0 (a replace the service refuses).
        auto accepted = [&](const AppendBase& held_now) {
            m_traces.set_checkpoint(key, CurrentCheckpoint { "", held_now.size, held_now.fingerprint });
            m_traces.persist_trace_versions(device_id);
        };
        TraceUploadRequest request { pass, project->project_directory, target, text, std::move(base),
            std::move(base_hash), accepted };
        TraceUploadOutcome outcome = TRY(upload_trace(request, m_traces));
        changed = true;

        if (auto* stored = std::get_if<TraceStored>(&outcome)) {
            m_traces.set_checkpoint(key, stored->checkpoint);
            m_traces.clear_retry(key);
            ++report.stored;
        } else if (std::holds_alternative<TraceStartOver>(outcome)) {
            m_traces.set_checkpoint(key, std::nullopt);
            // A service that keeps conflicting would otherwise get the whole text every pass.
            m_traces.note_transient_failure(key, now);
            note_remaining(remaining, *project, candidate.mtime, now);
        } else if (auto* refused = std::get_if<TraceRefused>(&outcome)) {
            m_environment.log("[LocalIntegrations] trace " + candidate.session_id + " refused ("
                + std::to_string(refused->status) + "): " + refused->reason + "\n");
            FailedCheckpoint failed { listed_version, refused->status, refused->reason, std::nullopt, std::nullopt };
            if (refused->accepted) {
                failed.accepted_size = refused->accepted->size;
                failed.accepted_fingerprint = refused->accepted->fingerprint;
            }
            m_traces.set_checkpoint(key, std::move(failed));
            m_traces.clear_retry(key);
            report.failures.push_back({ candidate.harness, candidate.session_id, project->project_directory,
                refused->status, refused->reason, scan.size });
        } else {
            auto& retry = std::get<TraceRetry>(outcome);
            m_environment.log(
                "[LocalIntegrations] trace " + candidate.session_id + " will retry: " + retry.reason + "\n");
            if (retry.accepted)
                m_traces.set_checkpoint(
                    key, CurrentCheckpoint { "", retry.accepted->size, retry.accepted->fingerprint });
            m_traces.note_transient_failure(key, now);
            ++report.deferred;
            note_remaining(remaining, *project, candidate.mtime, now);
        }
    }

    if (changed)
        m_traces.persist_trace_versions(device_id);
    for (const auto& [directory, counts] : remaining)
        report.remaining += counts.remaining;
    ProgressReport progress { pass, remaining, report.failures,
        [](const std::string& directory) { return sources::git_remote(directory); } };
    send_sync_progress(progress, m_progress_gate, m_environment);
    return report;
}

} // namespace orrivale_sync
