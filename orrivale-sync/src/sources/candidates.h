// Transcripts of the file-based coding agents (Claude Code, Codex, Pi, Oh My Pi), found under
// their home-folder roots, and the table of transcript roots of all five harnesses.
//
// Only the first lines of a transcript are read, to learn the agent's working directory and
// session id; the rest belongs to the upload. Nothing here fails outward: an unreadable root,
// folder, file or line only leaves that item out. Files are read through their raw path bytes,
// so a name that is not UTF-8 can still be read; its text form (invalid bytes as U+FFFD) is the
// candidate's key and what goes on the wire.
//
// Runs on the caller's thread (a pass task or the discovery command); no shared state; reads
// other tools' files and never writes, creates or locks anything.
#pragma once

#include "core/result.h"

#include <sys/stat.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orrivale_sync::sources {

inline constexpr std::string_view kClaudeCode = "claude_code";
inline constexpr std::string_view kCodex = "codex";
inline constexpr std::string_view kPi = "pi";
inline constexpr std::string_view kOhMyPi = "oh_my_pi";
inline constexpr std::string_view kOpenCode = "opencode";

// Where the collector looks: the home folder and the value of XDG_DATA_HOME (none when unset).
// The environment is read once by the caller, so tests never touch the process environment.
struct SourceLocations {
    std::filesystem::path home;
    std::optional<std::string> xdg_data_home;

    static SourceLocations from_environment(std::filesystem::path home);
};

// The five harness ids mapped to their transcript roots (the OpenCode entry is a database file).
std::map<std::string, std::filesystem::path> harness_roots(const SourceLocations& locations);

// Whole seconds since the Unix epoch plus nanoseconds / 1e9; 0.0 before the epoch.
double epoch_seconds(std::chrono::system_clock::time_point time);
double epoch_seconds(const struct timespec& time);

struct TraceCandidate {
    std::string harness;
    std::string session_id;
    std::string source_key; // the path as text, or "{database}#{session id}" for OpenCode
    std::string cwd;
    std::optional<std::string> content;
    double mtime = 0.0;
    uint64_t size = 0;
    // The raw path bytes to read from: the transcript file, or the OpenCode database.
    std::filesystem::path path;

    bool operator==(const TraceCandidate&) const = default;
};

// The path's bytes as text, invalid UTF-8 replaced by U+FFFD.
std::string path_text(const std::filesystem::path& path);

// Regular files under `root` whose extension is exactly `extension`, modified at or after
// `since`, newest first (equal times in walk order).
std::vector<std::filesystem::path> recent_files(
    const std::filesystem::path& root, std::string_view extension, std::optional<double> since);

// Candidates of the four file-based harnesses, grouped in the order claude_code, codex, pi,
// oh_my_pi, each group newest first.
std::vector<TraceCandidate> collect_file_trace_candidates(
    const std::filesystem::path& home, std::optional<double> since);

} // namespace orrivale_sync::sources
