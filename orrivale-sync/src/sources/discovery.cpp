/*
 * Merges the sessions of all harnesses into one project map and reports the result as structs or
 * as JSON. discover() first feeds in the candidates, then finishes and sorts the projects, and
 * only then fills the agent rows, because their project counts and latest times are read from the
 * finished projects. discovery_json() only converts that result, and
 * discover_local_coding_projects() chains the two.
 */
#include "orrivale-sync/sources/discovery.h"

#include "orrivale-sync/sources/opencode.h"

#include <sys/stat.h>

#include <algorithm>

namespace orrivale_sync::sources {

namespace {

struct AgentRow {
    std::string_view id;
    std::string_view label;
};

// The row order is the order of the agents in the answer. An id must also be a key of
// harness_roots(), or the at() lookup in discover() throws.
constexpr AgentRow kAgents[] = {
    { kClaudeCode, "Claude Code" },
    { kCodex, "Codex" },
    { kOpenCode, "OpenCode" },
    { kOhMyPi, "Oh My Pi" },
    { kPi, "Pi" },
};

// A path that is missing or cannot be examined counts as not being of the kind. Links are
// followed.
bool is_kind(const std::filesystem::path& path, mode_t kind)
{
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && (st.st_mode & S_IFMT) == kind;
}

orr::ordered_json optional_text(const std::optional<std::string>& text)
{
    return text ? orr::ordered_json(*text) : orr::ordered_json(nullptr);
}

} // namespace

orr::Result<CodingDiscovery> discover(const SourceLocations& locations)
{
    auto roots = harness_roots(locations);
    ProjectMap accumulators;
    for (const auto& candidate : collect_file_trace_candidates(locations.home, std::nullopt))
        add_project(accumulators, candidate.cwd, candidate.harness, candidate.size, candidate.mtime);
    // A store OpenCode left broken or locked must not hide the other agents' projects.
    if (auto opencode = collect_opencode_candidates(locations); opencode.is_ok()) {
        for (const auto& candidate : opencode.value())
            add_project(accumulators, candidate.cwd, candidate.harness, candidate.size, candidate.mtime);
    }

    CodingDiscovery discovery;
    // finish() consumes the accumulator, so the map must not be used after this loop.
    for (auto& [key, accumulator] : accumulators)
        discovery.projects.push_back(std::move(accumulator).finish());
    std::stable_sort(
        discovery.projects.begin(), discovery.projects.end(), [](const CodingProject& a, const CodingProject& b) {
            // Projects with a time come before those without. Two projects without one compare as
            // equal, and the stable sort leaves them in the map's order; dereferencing below is
            // reached only when both have a time.
            if (a.last_session_at.has_value() != b.last_session_at.has_value())
                return a.last_session_at.has_value();
            return a.last_session_at && *a.last_session_at > *b.last_session_at;
        });

    for (const AgentRow& row : kAgents) {
        CodingAgent agent;
        agent.id = std::string(row.id);
        agent.label = std::string(row.label);
        const auto& root = roots.at(agent.id);
        // Detection looks at the disk alone, so an agent whose root exists but holds no usable
        // session is listed as detected with a project count of 0. OpenCode's root is a database
        // file, the others are folders.
        agent.detected = row.id == kOpenCode ? is_kind(root, S_IFREG) : is_kind(root, S_IFDIR);
        for (const auto& project : discovery.projects) {
            if (std::find(project.harnesses.begin(), project.harnesses.end(), agent.id) == project.harnesses.end())
                continue;
            // A project used by two agents adds one to both counts, so the counts can sum to more
            // than the number of projects.
            ++agent.project_count;
            if (project.last_session_at
                && (!agent.last_session_at || *project.last_session_at > *agent.last_session_at))
                agent.last_session_at = project.last_session_at;
        }
        discovery.agents.push_back(std::move(agent));
    }
    return discovery;
}

// ordered_json keeps insertion order, so the order of the assignments below is the order of the
// keys in the output.
orr::ordered_json discovery_json(const CodingDiscovery& discovery)
{
    orr::ordered_json agents = orr::ordered_json::array();
    for (const auto& agent : discovery.agents) {
        orr::ordered_json a = orr::ordered_json::object();
        a["id"] = agent.id;
        a["label"] = agent.label;
        a["detected"] = agent.detected;
        a["project_count"] = agent.project_count;
        a["last_session_at"] = optional_text(agent.last_session_at);
        agents.push_back(std::move(a));
    }
    orr::ordered_json projects = orr::ordered_json::array();
    for (const auto& project : discovery.projects) {
        orr::ordered_json p = orr::ordered_json::object();
        p["directory"] = project.directory;
        p["name"] = project.name;
        p["harnesses"] = project.harnesses;
        p["workspaces"] = project.workspaces;
        p["last_session_at"] = optional_text(project.last_session_at);
        p["available_session_count"] = project.available_session_count;
        p["available_trace_bytes"] = project.available_trace_bytes;
        p["remote"] = optional_text(project.remote);
        projects.push_back(std::move(p));
    }
    orr::ordered_json out = orr::ordered_json::object();
    out["agents"] = std::move(agents);
    out["projects"] = std::move(projects);
    return out;
}

orr::Result<orr::ordered_json> discover_local_coding_projects(const SourceLocations& locations)
{
    auto discovery = TRY(discover(locations));
    return discovery_json(discovery);
}

} // namespace orrivale_sync::sources
