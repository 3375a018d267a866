/*
 * Runs macOS command-line tools through the process runner: one class passes on a script's text
 * and returns the process result unchanged, the other turns a bundle path into an optional
 * version.
 */
#include "agent/osascript_host.h"

#include "agent/script_answers.h"

namespace orr::agent {

Result<platform::ProcessOutput> OsascriptHost::run(const platform::ScriptRequest& request)
{
    platform::ProcessSpec spec;
    spec.argv = { "osascript", "-e", request.text };
    spec.output = request.output;
    return m_processes.run(spec);
}

std::optional<std::string> DefaultsVersionSource::version_of(const std::string& bundle_path)
{
    std::string bundle = bundle_path;
    // Drops all trailing slashes, so "/A/B.app//" is looked up as "/A/B.app/Contents/Info".
    while (!bundle.empty() && bundle.back() == '/')
        bundle.pop_back();
    platform::ProcessSpec spec;
    spec.argv = { "defaults", "read", bundle + "/Contents/Info", "CFBundleShortVersionString" };
    auto version = successful_output(m_processes.run(spec));
    if (!version || version->empty())
        return std::nullopt;
    return version;
}

} // namespace orr::agent
