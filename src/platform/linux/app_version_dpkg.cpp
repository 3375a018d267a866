/*
 * Finds the version of an installed program by asking dpkg-query twice: first which package owns
 * the path, then which version that package has. The answer, including a failed one, goes into a
 * map keyed by path, so a repeated question starts no process while the entry is kept. The mutex
 * guards only the map and is not held while the queries run.
 */
#include "platform/linux/app_version_dpkg.h"

#include "core/unicode.h"

#include <chrono>
#include <map>
#include <mutex>

namespace orr::platform::linux_backend {
namespace {

constexpr std::chrono::milliseconds query_limit { 1000 };
constexpr size_t max_remembered_paths = 256;

std::optional<std::string> trimmed_output(ProcessRunner& processes, std::vector<std::string> argv)
{
    ProcessSpec spec;
    spec.argv = std::move(argv);
    spec.max_output_bytes = 64 * 1024;
    auto outcome = processes.run(spec, query_limit);
    if (outcome.is_error() || !outcome.value().succeeded())
        return std::nullopt;
    std::string text(trim_white_space(decode_lossy(outcome.value().stdout_bytes)));
    if (text.empty())
        return std::nullopt;
    return text;
}

// "pkg:amd64, other: /path" -> "pkg:amd64" (the first package of the first line).
std::optional<std::string> owning_package(const std::string& answer)
{
    std::string line = answer.substr(0, answer.find('\n'));
    // For "libc6:amd64: /usr/lib/x" the first ": " is at index 11, because the colon before the
    // architecture has no blank after it; the package is "libc6:amd64".
    size_t colon_blank = line.find(": ");
    if (colon_blank == std::string::npos)
        return std::nullopt;
    std::string packages = line.substr(0, colon_blank);
    std::string first = packages.substr(0, packages.find(", "));
    // "diversion by ..." and similar lines name no package.
    if (first.empty() || first.find(' ') != std::string::npos)
        return std::nullopt;
    return first;
}

class DpkgVersionSource final : public AppVersionSource {
public:
    explicit DpkgVersionSource(ProcessRunner& processes)
        : m_processes(processes)
    {
    }

    std::optional<std::string> version_of(const std::string& app_path) override
    {
        {
            // Released before the queries, so a slow one does not hold up other callers. Two
            // threads that miss the same path both ask, and the later store wins.
            std::lock_guard lock(m_mutex);
            if (auto known = m_versions.find(app_path); known != m_versions.end())
                return known->second;
        }
        std::optional<std::string> version;
        if (!app_path.empty() && app_path.front() == '/') {
            if (auto owner = trimmed_output(m_processes, { "dpkg-query", "-S", app_path }))
                if (auto package = owning_package(*owner))
                    version = trimmed_output(m_processes, { "dpkg-query", "-W", "-f=${Version}", *package });
        }
        std::lock_guard lock(m_mutex);
        // Clearing everything keeps the map at 256 entries or fewer; a dropped path is queried
        // again.
        if (m_versions.size() >= max_remembered_paths)
            m_versions.clear();
        m_versions[app_path] = version;
        return version;
    }

private:
    ProcessRunner& m_processes;
    std::mutex m_mutex;
    std::map<std::string, std::optional<std::string>> m_versions;
};

} // namespace

std::unique_ptr<AppVersionSource> make_dpkg_version_source(ProcessRunner& processes)
{
    return std::make_unique<DpkgVersionSource>(processes);
}

} // namespace orr::platform::linux_backend
