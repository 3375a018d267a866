// Coding projects: the repository root of a working directory, the enabled coding source a
// transcript belongs to, and a repository's normalised remote.
//
// A project is identified by its project directory: the root of the repository that holds the
// working directory (a linked worktree counts as its main repository, a submodule as itself),
// or the working directory itself outside any repository. Path texts are compared byte by byte
// and case-sensitively. Pure functions over the file system; they never fail and never write.
#pragma once

#include "orrivale-sync/service/wire.h"

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace orrivale_sync::sources {

// Whether `path` is `directory` or lies below it (trailing "/" ignored on both).
bool covers(std::string_view directory, std::string_view path);

// The covering source with the longest `directory` as received; the later one on a tie.
const CodingSource* most_specific_source(const std::vector<CodingSource>& sources, std::string_view path);

std::filesystem::path canonical_project_directory(const std::filesystem::path& path);

// "host/path" in lower case from the repository's origin (else first) remote, without
// credentials, port, ".git", query or fragment; none when anything does not fit.
std::optional<std::string> git_remote(const std::filesystem::path& repository_root);

// "1970-01-01T00:00:01+00:00" for 1.9; none at or before the epoch or beyond the calendar.
std::optional<std::string> rfc3339_seconds(double epoch_seconds);

struct CodingProject {
    std::string directory;
    std::string name;
    std::vector<std::string> harnesses;
    std::vector<std::string> workspaces;
    std::optional<std::string> last_session_at;
    uint64_t available_session_count = 0;
    uint64_t available_trace_bytes = 0;
    std::optional<std::string> remote;
    bool operator==(const CodingProject&) const = default;
};

struct ProjectAccumulator {
    std::filesystem::path project_directory;
    std::string directory;
    std::string name;
    std::set<std::string> harnesses;
    std::set<std::string> workspaces;
    double newest = 0.0;
    uint64_t count = 0;
    uint64_t bytes = 0;

    CodingProject finish() &&;
};

using ProjectMap = std::map<std::string, ProjectAccumulator>;

// Counts one transcript into its project; a working directory that is relative, not an existing
// folder, or "/tmp" or below it is ignored.
void add_project(ProjectMap& projects, std::string_view cwd, std::string_view harness, uint64_t size, double mtime);

} // namespace orrivale_sync::sources
