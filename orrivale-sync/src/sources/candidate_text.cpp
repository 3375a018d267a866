/*
 * Chooses between a transcript read from its file and a text built in memory. The two functions
 * call each other, and the recursion ends because read_candidate_text settles content and OpenCode
 * itself and passes on only plain files.
 */
#include "orrivale-sync/sources/candidate_text.h"

#include "orrivale-sync/sources/opencode.h"

#include <filesystem>

namespace orrivale_sync::sources {

namespace fs = std::filesystem;

orr::Result<TraceText> candidate_trace_text(const TraceCandidate& candidate, std::string& held)
{
    if (!candidate.content && candidate.harness != kOpenCode)
        return TraceText::file(
            candidate.path.empty() ? fs::path(candidate.source_key) : candidate.path, candidate.source_key);
    held = TRY(read_candidate_text(candidate));
    return TraceText(held);
}

orr::Result<std::string> read_candidate_text(const TraceCandidate& candidate)
{
    if (candidate.content)
        return *candidate.content;
    if (candidate.harness == kOpenCode)
        return read_opencode_session(candidate.path, candidate.session_id);
    // Stays empty: only the file branch can be reached from here.
    std::string unused;
    return read_all(TRY(candidate_trace_text(candidate, unused)));
}

} // namespace orrivale_sync::sources
