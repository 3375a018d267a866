// The script host that runs each script with `osascript -e TEXT` through the process runner,
// and the version lookup that asks `defaults` for a bundle's short version string. Together they
// are the macOS side of the script host and version ports; tests drive them with fake commands on
// PATH, since they exercise the real child-process path (closed standard input, captured output,
// exit status, the start failure's text).
#pragma once

#include "platform/api/app_version.h"
#include "platform/api/process.h"
#include "platform/api/script_host.h"

namespace orr::agent {

class OsascriptHost final : public platform::ScriptHost {
public:
    explicit OsascriptHost(platform::ProcessRunner& processes)
        : m_processes(processes)
    {
    }
    Result<platform::ProcessOutput> run(const platform::ScriptRequest& request) override;

private:
    platform::ProcessRunner& m_processes;
};

class DefaultsVersionSource final : public platform::AppVersionSource {
public:
    explicit DefaultsVersionSource(platform::ProcessRunner& processes)
        : m_processes(processes)
    {
    }
    // `defaults read "<bundle without trailing slashes>/Contents/Info" CFBundleShortVersionString`.
    std::optional<std::string> version_of(const std::string& bundle_path) override;

private:
    platform::ProcessRunner& m_processes;
};

} // namespace orr::agent
