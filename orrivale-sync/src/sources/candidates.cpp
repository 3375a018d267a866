/*
 * Turns the .jsonl transcripts under four harness folders into candidates by reading a few header
 * lines of each. The harness table drives the scan: recent_files walks a root and sorts its files
 * by modification time, then read_header pulls lines through LineReader, parses them with
 * HeaderLine and applies the harness's rule for working directory and session id. A file whose
 * header gives no working directory is left out. The root table, the time conversions and
 * path_text also serve the OpenCode and discovery code.
 */
#include "orrivale-sync/sources/candidates.h"

#include "core/unicode.h"
#include "orrivale-sync/json/line_json.h"
#include "orrivale-sync/sources/walker.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace orrivale_sync::sources {

namespace {

namespace fs = std::filesystem;

// A header line longer than this is taken as not JSON and skipped without being held whole.
constexpr size_t kMaxHeaderLine = 64 * 1024 * 1024;

// line_limit counts the lines read, including blank, overlong and unparsable ones: with a limit of
// 4, a session header on the fifth line is not found.
struct HeaderRule {
    std::string_view harness;
    size_t line_limit;
};

constexpr HeaderRule kFileHarnesses[] = {
    { kClaudeCode, 300 },
    { kCodex, 30 },
    { kPi, 4 },
    { kOhMyPi, 4 },
};

// The name split at its last dot, as a path's stem and extension are: a name whose only dot is
// its first character has no extension.
struct NameParts {
    std::string_view stem;
    std::optional<std::string_view> extension;
};

// The parts are views into `name`, which must outlive them. "a.b.jsonl" splits into "a.b" and
// "jsonl"; "a." has an empty extension, not a missing one.
NameParts split_name(std::string_view name)
{
    if (name == "..")
        return { name, std::nullopt };
    size_t dot = name.rfind('.');
    if (dot == std::string_view::npos || dot == 0)
        return { name, std::nullopt };
    return { name.substr(0, dot), name.substr(dot + 1) };
}

// Reads ahead in 8192-byte blocks, so the file's own position is usually past the line last
// returned. The file is borrowed and must stay open while the reader is in use.
class LineReader {
public:
    explicit LineReader(std::FILE* file)
        : m_file(file)
    {
    }

    // The next line without its line feed (and a carriage return before it); false at the end.
    // A line over the cap comes back with `too_long` set and its bytes dropped.
    bool next(std::string& line, bool& too_long)
    {
        line.clear();
        too_long = false;
        // Tells a blank line from the end: a blank line consumes its line feed and returns true
        // with `line` empty. A last line without a line feed is still returned.
        bool any = false;
        while (true) {
            if (m_pos == m_end) {
                m_end = std::fread(m_buffer, 1, sizeof m_buffer, m_file);
                m_pos = 0;
                // A read error also gives 0 here, so it ends the transcript just as the end of the
                // file does.
                if (m_end == 0)
                    break;
            }
            any = true;
            const char* start = m_buffer + m_pos;
            const void* newline = std::memchr(start, '\n', m_end - m_pos);
            size_t length = newline ? static_cast<const char*>(newline) - start : m_end - m_pos;
            // Once the cap is passed the loop goes on scanning for the line feed without storing
            // anything, so the next call starts at a true line start and not in the middle of the
            // long line.
            if (!too_long) {
                if (line.size() + length > kMaxHeaderLine) {
                    too_long = true;
                    line.clear();
                    // clear() alone would keep the buffer, which can be close to 64 MiB by now.
                    line.shrink_to_fit();
                } else {
                    line.append(start, length);
                }
            }
            m_pos += length;
            if (newline) {
                ++m_pos;
                break;
            }
        }
        // Done on the assembled line, so a carriage return and line feed that fall into two
        // different blocks are still handled.
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        return any;
    }

private:
    std::FILE* m_file;
    char m_buffer[8192];
    size_t m_pos = 0;
    size_t m_end = 0;
};

// A header line read as a transcript line is read for upload (any number or escape), nested
// less than 128 levels deep as the image rules require.
constexpr size_t kHeaderDepthLimit = 128;

// Holds a view of the caller's line, and member lookups need that text beside the tree. Query it
// only after a read() that returned true and before the line buffer changes; read_header keeps to
// this by finishing with a line before it fetches the next.
class HeaderLine {
public:
    bool read(std::string_view line)
    {
        m_text = line;
        return read_line_json(line, m_tree) && m_tree.depth < kHeaderDepthLimit;
    }

    static constexpr uint32_t root = 0;

    std::optional<uint32_t> member(uint32_t object, std::string_view name) const
    {
        return find_member(m_tree, m_text, object, name);
    }

    // The text of the member when it is a string.
    std::optional<std::string> string_member(uint32_t object, std::string_view name) const
    {
        auto value = member(object, name);
        if (!value || m_tree.nodes[*value].kind != LineNodeKind::String)
            return std::nullopt;
        return line_string(m_tree, m_text, *value);
    }

    bool has_type(const char* type) const
    {
        auto t = string_member(root, "type");
        return t && *t == type;
    }

private:
    std::string_view m_text;
    LineJson m_tree;
};

struct Header {
    std::string cwd;
    std::optional<std::string> session_id;
};

// Reads the header lines of one transcript by the harness's rule.
std::optional<Header> read_header(std::FILE* file, std::string_view harness, size_t line_limit)
{
    LineReader reader(file);
    std::string line;
    bool too_long = false;
    HeaderLine value;
    // The limit is tested before next(), so no line beyond it is fetched.
    for (size_t n = 0; n < line_limit && reader.next(line, too_long); ++n) {
        if (too_long || !value.read(line))
            continue;
        // The first line with a string "cwd" decides, whatever its type. No session id is taken
        // from the text, so the caller falls back to the file name's stem.
        if (harness == kClaudeCode) {
            if (auto cwd = value.string_member(HeaderLine::root, "cwd"))
                return Header { std::move(*cwd), std::nullopt };
            continue;
        }
        if (harness == kCodex) {
            if (!value.has_type("session_meta"))
                continue;
            // The first "session_meta" line is final: without a payload or a string "cwd" in it
            // the transcript is given up, and later lines are not tried. A missing "id" only leads
            // to the stem fallback.
            auto payload = value.member(HeaderLine::root, "payload");
            if (!payload)
                return std::nullopt;
            auto cwd = value.string_member(*payload, "cwd");
            if (!cwd)
                return std::nullopt;
            return Header { std::move(*cwd), value.string_member(*payload, "id") };
        }
        // The Pi and Oh My Pi rule works like Codex's, but the members sit on the line's root
        // object instead of in a payload.
        if (!value.has_type("session"))
            continue;
        auto cwd = value.string_member(HeaderLine::root, "cwd");
        if (!cwd)
            return std::nullopt;
        return Header { std::move(*cwd), value.string_member(HeaderLine::root, "id") };
    }
    return std::nullopt;
}

// stat follows symbolic links, so a root that is a link to a folder counts as one.
bool is_folder(const fs::path& path)
{
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

} // namespace

// A variable that is set but empty is kept as an empty string here; harness_roots then treats it
// like an unset one.
SourceLocations SourceLocations::from_environment(std::filesystem::path home)
{
    const char* xdg = std::getenv("XDG_DATA_HOME");
    return { std::move(home), xdg ? std::optional<std::string>(xdg) : std::nullopt };
}

std::map<std::string, std::filesystem::path> harness_roots(const SourceLocations& locations)
{
    const fs::path& home = locations.home;
    fs::path data = home / ".local/share";
    // Only an absolute value replaces the default: "/srv/data" gives
    // "/srv/data/opencode/opencode.db", while "data" leaves the database under ~/.local/share.
    if (locations.xdg_data_home && !locations.xdg_data_home->empty()
        && fs::path(*locations.xdg_data_home).is_absolute())
        data = *locations.xdg_data_home;
    return {
        { std::string(kClaudeCode), home / ".claude/projects" },
        { std::string(kCodex), home / ".codex/sessions" },
        { std::string(kPi), home / ".pi/agent/sessions" },
        { std::string(kOhMyPi), home / ".omp/agent/sessions" },
        { std::string(kOpenCode), data / "opencode/opencode.db" },
    };
}

double epoch_seconds(std::chrono::system_clock::time_point time)
{
    auto since = time.time_since_epoch();
    if (since.count() < 0)
        return 0.0;
    // Whole seconds are split off first because a present-day count of nanoseconds, about 1.7e18,
    // is larger than the 2^53 up to which a double holds every integer. For 1.5 s the parts are 1
    // and 500000000.
    auto secs = std::chrono::duration_cast<std::chrono::seconds>(since);
    auto nanos = std::chrono::duration_cast<std::chrono::nanoseconds>(since - secs);
    return static_cast<double>(secs.count()) + static_cast<double>(nanos.count()) / 1e9;
}

double epoch_seconds(const struct timespec& time)
{
    // Testing the seconds is enough, since tv_nsec counts forward from tv_sec: half a second
    // before the epoch is tv_sec -1 with tv_nsec 500000000.
    if (time.tv_sec < 0)
        return 0.0;
    return static_cast<double>(time.tv_sec) + static_cast<double>(time.tv_nsec) / 1e9;
}

std::string path_text(const std::filesystem::path& path)
{
    return orr::decode_lossy(path.native());
}

std::vector<std::filesystem::path> recent_files(
    const std::filesystem::path& root, std::string_view extension, std::optional<double> since)
{
    // The time is stored with the path so that the filter and the sort use the same reading, even
    // if a file is written to during the walk.
    struct Found {
        double time;
        fs::path path;
    };
    std::vector<Found> found;
    WalkVisitor visitor;
    visitor.on_entry = [&](const WalkEntry& entry) {
        if (entry.kind != EntryKind::File)
            return;
        // A copy, because filename() returns a temporary and the parts below are views into the
        // name.
        const std::string name = entry.path.filename().native();
        auto parts = split_name(name);
        if (!parts.extension || *parts.extension != extension || !orr::is_valid_utf8(*parts.extension))
            return;
        double time = epoch_seconds(entry.metadata.st_mtim);
        if (since && time < *since)
            return;
        found.push_back({ time, entry.path });
    };
    walk_tree(root, visitor);
    std::stable_sort(found.begin(), found.end(), [](const Found& a, const Found& b) { return a.time > b.time; });
    std::vector<fs::path> paths;
    paths.reserve(found.size());
    for (auto& f : found)
        paths.push_back(std::move(f.path));
    return paths;
}

std::vector<TraceCandidate> collect_file_trace_candidates(
    const std::filesystem::path& home, std::optional<double> since)
{
    // No XDG_DATA_HOME is needed: it affects only the OpenCode root, which this function does not
    // use.
    auto roots = harness_roots(SourceLocations { home, std::nullopt });
    std::vector<TraceCandidate> candidates;
    for (const HeaderRule& rule : kFileHarnesses) {
        const fs::path& root = roots.at(std::string(rule.harness));
        if (!is_folder(root))
            continue;
        for (const fs::path& path : recent_files(root, "jsonl", since)) {
            std::string name = path.filename().native();
            if (rule.harness == kCodex && (!orr::is_valid_utf8(name) || name.rfind("rollout-", 0) != 0))
                continue;
            // Skips a file that vanished after the walk. Size and time are taken before the header
            // is read, so bytes appended later are not in the recorded size.
            struct stat st;
            if (::stat(path.c_str(), &st) != 0)
                continue;
            // Closes the file on every later `continue` as well; a null pointer never reaches
            // fclose.
            std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(path.c_str(), "rb"), std::fclose);
            if (!file)
                continue;
            NameParts parts = split_name(name);
            if (parts.stem.empty())
                continue;
            auto header = read_header(file.get(), rule.harness, rule.line_limit);
            if (!header)
                continue;
            TraceCandidate candidate;
            candidate.harness = std::string(rule.harness);
            // For a header without an id, "abc.jsonl" gets the session id "abc".
            candidate.session_id = header->session_id ? *header->session_id : orr::decode_lossy(parts.stem);
            candidate.source_key = path_text(path);
            candidate.cwd = std::move(header->cwd);
            candidate.mtime = epoch_seconds(st.st_mtim);
            candidate.size = static_cast<uint64_t>(st.st_size);
            candidate.path = path;
            candidates.push_back(std::move(candidate));
        }
    }
    return candidates;
}

} // namespace orrivale_sync::sources
