/*
 * Groups coding transcripts by the repository their working directory belongs to. add_project
 * filters one transcript's folder, lets canonical_project_directory climb to the repository root,
 * and adds the transcript to the totals stored under that root in the caller's map. Once the
 * transcripts are in, finish turns an accumulator into a project, reading the git config for the
 * remote and formatting the newest time. covers and most_specific_source compare path text alone
 * and never touch the file system. The map is the only state carried between calls, and failures
 * surface as a fallback or an absent value, not as an error.
 */
#include "orrivale-sync/sources/projects.h"
#include "orrivale-sync/io/file_read.h"

#include "core/unicode.h"
#include "orrivale-sync/sources/candidates.h"

#include <unicode/locid.h>
#include <unicode/unistr.h>

#include <sys/stat.h>

#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace orrivale_sync::sources {

namespace {

namespace fs = std::filesystem;

// Unlike without_trailing_slashes, this reduces "/" to the empty text, which covers and
// project_name both rely on.
std::string_view trim_trailing_slashes(std::string_view text)
{
    while (!text.empty() && text.back() == '/')
        text.remove_suffix(1);
    return text;
}

// stat follows links, so a link to a folder counts as one; a path that cannot be examined counts
// as no folder.
bool is_folder(const fs::path& path)
{
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool names_regular_file(const fs::path& path)
{
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

std::optional<fs::path> real_path(const fs::path& path)
{
    // With a null buffer realpath allocates the result itself, hence the free once the text is
    // copied. It fails for a path that does not exist, and callers then keep the path they had.
    char* resolved = ::realpath(path.c_str(), nullptr);
    if (!resolved)
        return std::nullopt;
    fs::path result(resolved);
    std::free(resolved);
    return result;
}

// The path without trailing separators (the root stays "/").
fs::path without_trailing_slashes(const fs::path& path)
{
    std::string text = path.native();
    while (text.size() > 1 && text.back() == '/')
        text.pop_back();
    return fs::path(text);
}

// Components as a path walker sees them: the root as "/", then the names between separators.
std::vector<std::string> components(std::string_view path)
{
    std::vector<std::string> parts;
    if (!path.empty() && path[0] == '/')
        parts.emplace_back("/");
    size_t i = 0;
    while (i < path.size()) {
        size_t slash = path.find('/', i);
        if (slash == std::string_view::npos)
            slash = path.size();
        std::string_view part = path.substr(i, slash - i);
        // Empty names from doubled or trailing separators are dropped, and "." is kept only as the
        // very first component: "//a/./b/" gives "/", "a", "b". A ".." is kept as it stands.
        if (!part.empty() && !(part == "." && !parts.empty()))
            parts.emplace_back(part);
        i = slash + 1;
    }
    return parts;
}

// A linked worktree's ".git" file names a folder ".../.git/worktrees/<name>" of the main
// repository; the main repository's root is what comes before that ".git".
std::optional<fs::path> main_repository_of(const fs::path& folder, std::string_view gitdir)
{
    fs::path target = fs::path(std::string(gitdir));
    // A relative gitdir is taken from the folder that holds the ".git" file, not from the
    // process's working directory.
    if (!target.is_absolute())
        target = folder / target;
    std::vector<std::string> parts = components(target.native());
    for (size_t i = 0; i + 1 < parts.size(); ++i) {
        // For "/r/app/.git/worktrees/w" the match is at index 3, so "/", "r" and "app" are joined
        // to "/r/app". A submodule's ".git/modules/..." has no such pair, and the caller then
        // keeps the submodule's own folder.
        if (parts[i] == ".git" && parts[i + 1] == "worktrees") {
            fs::path root;
            for (size_t k = 0; k < i; ++k)
                root /= parts[k];
            return root;
        }
    }
    return std::nullopt;
}

std::string unicode_lower(const std::string& text)
{
    icu::UnicodeString unicode = icu::UnicodeString::fromUTF8(text);
    // The root locale keeps the result the same on every machine; under a Turkish locale "I" would
    // become a dotless i and the same remote would get another text.
    unicode.toLower(icu::Locale::getRoot());
    std::string out;
    unicode.toUTF8String(out);
    return out;
}

// Needs valid UTF-8: the lead byte alone decides the length and the following bytes are read
// without a bounds check. git_remote validates the whole config text before it gets here.
bool holds_white_space(std::string_view text)
{
    size_t i = 0;
    while (i < text.size()) {
        unsigned char b = static_cast<unsigned char>(text[i]);
        char32_t cp;
        size_t len;
        if (b < 0x80) {
            cp = b;
            len = 1;
        } else if (b < 0xE0) {
            cp = ((b & 0x1F) << 6) | (text[i + 1] & 0x3F);
            len = 2;
        } else if (b < 0xF0) {
            // The masks also strip the sign extension of a negative char. Bytes E2 80 83 give
            // 0x2000 | 0 | 3, which is U+2003.
            cp = ((b & 0x0F) << 12) | ((text[i + 1] & 0x3F) << 6) | (text[i + 2] & 0x3F);
            len = 3;
        } else {
            cp = ((b & 0x07) << 18) | ((text[i + 1] & 0x3F) << 12) | ((text[i + 2] & 0x3F) << 6) | (text[i + 3] & 0x3F);
            len = 4;
        }
        if (orr::is_white_space(cp))
            return true;
        i += len;
    }
    return false;
}

// Whether the recorded text is "/tmp" or below it, component by component.
bool under_tmp(std::string_view path)
{
    std::vector<std::string> parts = components(path);
    return parts.size() >= 2 && parts[0] == "/" && parts[1] == "tmp";
}

std::string project_name(const fs::path& directory)
{
    std::string_view text = trim_trailing_slashes(directory.native());
    size_t slash = text.rfind('/');
    std::string_view last = slash == std::string_view::npos ? text : text.substr(slash + 1);
    // "/" has no last component, and ".." or bytes that are not UTF-8 make no usable name, so
    // these get a fixed one. "/home/x/app/" gives "app".
    if (last.empty() || last == ".." || !orr::is_valid_utf8(last))
        return "Project";
    return std::string(last);
}

// Days since 1970-01-01 to a proleptic Gregorian date (H. Hinnant's civil_from_days).
void civil_from_days(int64_t z, int64_t& year, unsigned& month, unsigned& day)
{
    // Moves day 0 to 0000-03-01, so that a leap day is the last day of its year and the month
    // arithmetic needs no special case. For z = 0 this gives era 4, yoe 369, doy 306 and mp 10,
    // hence January 1 of 1969 + 1.
    z += 719468;
    const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = static_cast<unsigned>(z - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const int64_t y = static_cast<int64_t>(yoe) + era * 400;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    day = doy - (153 * mp + 2) / 5 + 1;
    month = mp < 10 ? mp + 3 : mp - 9;
    // Years are counted from March here, so January and February belong to the next calendar year.
    year = y + (month <= 2);
}

} // namespace

bool covers(std::string_view directory, std::string_view path)
{
    std::string_view dir = trim_trailing_slashes(directory);
    std::string_view p = trim_trailing_slashes(path);
    if (p == dir)
        return true;
    // The separator check keeps "/a/b" from covering "/a/bc". For the directory "/" the trimmed
    // text is empty and the check falls on the path's leading "/", so the root covers each
    // absolute path.
    return p.size() > dir.size() && p.substr(0, dir.size()) == dir && p[dir.size()] == '/';
}

const CodingSource* most_specific_source(const std::vector<CodingSource>& sources, std::string_view path)
{
    const CodingSource* best = nullptr;
    for (const auto& source : sources) {
        if (!covers(source.directory, path))
            continue;
        // The >= lets a later source win a tie. Sizes are those of the untrimmed texts, so a
        // trailing "/" counts towards the length.
        if (!best || source.directory.size() >= best->directory.size())
            best = &source;
    }
    return best;
}

std::filesystem::path canonical_project_directory(const std::filesystem::path& path)
{
    // Links are resolved first, so the climb follows the real parents and one folder reached by
    // two routes gives one project.
    fs::path start = real_path(path).value_or(path);
    fs::path current = without_trailing_slashes(start);
    while (!current.empty()) {
        fs::path dot_git = current / ".git";
        // A ".git" folder ends the climb at once, so the innermost repository wins over one that
        // encloses it.
        if (is_folder(dot_git))
            return current;
        if (names_regular_file(dot_git)) {
            auto text = read_whole_file(dot_git);
            // From here on a ".git" file that cannot be read or understood still marks this folder
            // as the root; the climb does not go on past it.
            if (!text || !orr::is_valid_utf8(*text))
                return current;
            std::string_view trimmed = orr::trim_white_space(*text);
            if (trimmed.size() < 7 || trimmed.substr(0, 7) != "gitdir:")
                return current;
            std::string_view gitdir = orr::trim_white_space(trimmed.substr(7));
            return main_repository_of(current, gitdir).value_or(current);
        }
        fs::path parent = current.parent_path();
        // The parent of "/" is "/" itself, so without this check the loop would never end. A
        // relative path runs out to an empty one instead and stops at the loop condition.
        if (parent == current)
            break;
        current = parent;
    }
    return start;
}

std::optional<std::string> git_remote(const std::filesystem::path& repository_root)
{
    auto text = read_whole_file(repository_root / ".git" / "config");
    if (!text || !orr::is_valid_utf8(*text))
        return std::nullopt;
    struct Entry {
        std::string name;
        std::string url;
    };
    std::vector<Entry> entries;
    std::string section;
    std::string_view rest = *text;
    while (!rest.empty()) {
        size_t newline = rest.find('\n');
        std::string_view raw = rest.substr(0, newline);
        rest = newline == std::string_view::npos ? std::string_view() : rest.substr(newline + 1);
        if (!raw.empty() && raw.back() == '\r')
            raw.remove_suffix(1);
        std::string_view line = orr::trim_white_space(raw);
        if (!line.empty() && line[0] == '[') {
            section = std::string(line);
            continue;
        }
        // The opening text has 9 characters and the closing one 2, so 11 is the shortest header
        // that fits and the subtraction below cannot wrap. [remote "origin"] has 17 characters,
        // leaving 6 for the name.
        if (section.size() < 11 || section.rfind("[remote \"", 0) != 0 || section.substr(section.size() - 2) != "\"]")
            continue;
        size_t equals = line.find('=');
        if (equals == std::string_view::npos || orr::trim_white_space(line.substr(0, equals)) != "url")
            continue;
        entries.push_back(
            { section.substr(9, section.size() - 11), std::string(orr::trim_white_space(line.substr(equals + 1))) });
    }
    if (entries.empty())
        return std::nullopt;
    // The first "origin" entry wins, also when that remote lists several urls; without one, the
    // first url in the file is used.
    const Entry* picked = &entries.front();
    for (const auto& entry : entries) {
        if (entry.name == "origin") {
            picked = &entry;
            break;
        }
    }
    std::string_view url = orr::trim_white_space(picked->url);
    if (url.empty() || url.size() > 300 || holds_white_space(url))
        return std::nullopt;
    // A query or fragment can carry a token; it is no part of the repository's name.
    url = url.substr(0, url.find_first_of("?#"));

    std::string_view host;
    std::string_view repo_path;
    if (size_t scheme = url.find("://"); scheme != std::string_view::npos) {
        std::string_view after = url.substr(scheme + 3);
        size_t slash = after.find('/');
        std::string_view authority = after.substr(0, slash);
        repo_path = slash == std::string_view::npos ? std::string_view() : after.substr(slash + 1);
        // The last "@" ends the credentials, so an "@" inside a password does not leak into the
        // host. The port is cut afterwards, because a ":" may also stand in the credentials:
        // "u:p@Host:22" gives "Host".
        size_t at = authority.rfind('@');
        host = at == std::string_view::npos ? authority : authority.substr(at + 1);
        host = host.substr(0, host.find(':'));
    } else {
        size_t colon = url.find(':');
        // Without a scheme only the "host:path" form counts. No colon, or a slash before it, means
        // a local path, which names no host.
        if (colon == std::string_view::npos)
            return std::nullopt;
        std::string_view before = url.substr(0, colon);
        if (before.find('/') != std::string_view::npos)
            return std::nullopt;
        size_t at = before.rfind('@');
        host = at == std::string_view::npos ? before : before.substr(at + 1);
        repo_path = url.substr(colon + 1);
    }
    while (!repo_path.empty() && repo_path.front() == '/')
        repo_path.remove_prefix(1);
    while (!repo_path.empty() && repo_path.back() == '/')
        repo_path.remove_suffix(1);
    // Comes after the slashes are trimmed, so "Team/App.git/" also loses its suffix.
    if (repo_path.size() >= 4 && repo_path.substr(repo_path.size() - 4) == ".git")
        repo_path.remove_suffix(4);
    // A file URL has an empty authority and ends here.
    if (host.empty() || repo_path.empty())
        return std::nullopt;
    for (size_t i = 0; i <= repo_path.size();) {
        size_t slash = repo_path.find('/', i);
        if (slash == std::string_view::npos)
            slash = repo_path.size();
        // Only a whole ".." segment is refused; "a..b" passes. The <= in the loop condition lets
        // an empty path end run through once more without harm.
        if (repo_path.substr(i, slash - i) == "..")
            return std::nullopt;
        i = slash + 1;
    }
    return unicode_lower(std::string(host) + "/" + std::string(repo_path));
}

std::optional<std::string> rfc3339_seconds(double epoch_seconds)
{
    // Written as a negated comparison so that NaN is rejected too.
    if (!(epoch_seconds > 0.0))
        return std::nullopt;
    // Converting a double of 2^63 or more to int64_t is undefined, so such values are clamped; the
    // year they lead to is then refused below.
    int64_t secs = epoch_seconds >= 9.2233720368547758e18 ? INT64_MAX : static_cast<int64_t>(std::trunc(epoch_seconds));
    int64_t days = secs / 86400;
    int64_t of_day = secs % 86400;
    int64_t year;
    unsigned month, day;
    civil_from_days(days, year, month, day);
    if (year > 262142)
        return std::nullopt;
    char buffer[96];
    // Years past 9999 get a leading "+", while shorter ones are padded to four digits.
    const char* year_format = year <= 9999 ? "%04lld" : "+%lld";
    char year_text[24];
    std::snprintf(year_text, sizeof year_text, year_format, static_cast<long long>(year));
    std::snprintf(buffer, sizeof buffer, "%s-%02u-%02uT%02lld:%02lld:%02lld+00:00", year_text, month, day,
        static_cast<long long>(of_day / 3600), static_cast<long long>(of_day / 60 % 60),
        static_cast<long long>(of_day % 60));
    return std::string(buffer);
}

// Consumes the accumulator: its directory and name are moved out. The sets make harnesses and
// workspaces sorted and free of duplicates. The config is read here, once per project, not for
// each transcript.
CodingProject ProjectAccumulator::finish() &&
{
    CodingProject project;
    project.directory = std::move(directory);
    project.name = std::move(name);
    project.harnesses.assign(harnesses.begin(), harnesses.end());
    project.workspaces.assign(workspaces.begin(), workspaces.end());
    project.remote = git_remote(project_directory);
    project.last_session_at = rfc3339_seconds(newest);
    project.available_session_count = count;
    project.available_trace_bytes = bytes;
    return project;
}

void add_project(ProjectMap& projects, std::string_view cwd, std::string_view harness, uint64_t size, double mtime)
{
    // The "/tmp" test looks at the recorded text before links are resolved; "/tmpfiles" is not
    // caught, as components are compared whole.
    if (cwd.empty() || cwd[0] != '/' || under_tmp(cwd))
        return;
    fs::path recorded { std::string(cwd) };
    if (!is_folder(recorded))
        return;
    fs::path canonical = real_path(recorded).value_or(recorded);
    fs::path project_directory = canonical_project_directory(canonical);
    std::string key = path_text(project_directory);
    auto [it, inserted] = projects.try_emplace(key);
    ProjectAccumulator& project = it->second;
    // Only the first transcript of a project sets its identity; later ones just add to the totals.
    if (inserted) {
        project.project_directory = project_directory;
        project.directory = key;
        project.name = project_name(project_directory);
    }
    project.harnesses.insert(std::string(harness));
    // Keeps the resolved working directory, so a subfolder or linked worktree stays visible
    // although it is counted under the main root.
    project.workspaces.insert(path_text(canonical));
    if (mtime > project.newest)
        project.newest = mtime;
    project.count += 1;
    // Saturates at the maximum instead of wrapping round to a small total.
    project.bytes = size > UINT64_MAX - project.bytes ? UINT64_MAX : project.bytes + size;
}

} // namespace orrivale_sync::sources
