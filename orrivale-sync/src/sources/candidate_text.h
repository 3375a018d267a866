// The transcript text of a candidate, whichever harness it comes from: a file-based
// transcript (candidates.h) or an OpenCode session (opencode.h).
//
// Runs on the caller's thread; reads other tools' files and never writes them.
#pragma once

#include "core/result.h"
#include "orrivale-sync/io/trace_text.h"
#include "orrivale-sync/sources/candidates.h"

#include <string>

namespace orrivale_sync::sources {

// The transcript text of a candidate: its content, its file read as lossy UTF-8 text, or the
// rendered OpenCode session. Errors: the system's text under "could not read {key}", or
// SQLite's message.
orr::Result<std::string> read_candidate_text(const TraceCandidate& candidate);
// The same text as the upload reads it: a transcript file is read (and decoded) while it is
// uploaded; a text made in memory is kept in `held`, which must outlive the result.
orr::Result<TraceText> candidate_trace_text(const TraceCandidate& candidate, std::string& held);

} // namespace orrivale_sync::sources
