// Discovery: the coding agents and projects found on this machine, for the web interface.
//
// Every transcript of the file-based agents and every OpenCode session is counted into its
// project; the answer lists the five supported agents in a fixed order and the projects newest
// first. A broken or unreadable OpenCode store only leaves OpenCode's projects out. Reads files
// only, keeps nothing between calls, shares no state with a pass.
//
// The listing may wait on a busy OpenCode database for up to its 5 s busy timeout, so callers on
// a main thread run it on a worker and answer when it is done.
#pragma once

#include "core/json.h"
#include "core/result.h"
#include "orrivale-sync/sources/candidates.h"
#include "orrivale-sync/sources/projects.h"

#include <optional>
#include <string>
#include <vector>

namespace orrivale_sync::sources {

struct CodingAgent {
    std::string id;
    std::string label;
    bool detected = false;
    uint64_t project_count = 0;
    std::optional<std::string> last_session_at;
    bool operator==(const CodingAgent&) const = default;
};

struct CodingDiscovery {
    std::vector<CodingAgent> agents;
    std::vector<CodingProject> projects;
    bool operator==(const CodingDiscovery&) const = default;
};

orr::Result<CodingDiscovery> discover(const SourceLocations& locations);

// The JSON form: every key present, in declared order; absent values as null.
orr::ordered_json discovery_json(const CodingDiscovery& discovery);

// The body of the command discover_local_coding_projects: the reply value, or the error whose
// message the command rejects with.
orr::Result<orr::ordered_json> discover_local_coding_projects(const SourceLocations& locations);

} // namespace orrivale_sync::sources
