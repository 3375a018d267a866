/*
 * Sends each message to the process log first and then tries to append a stamped copy to the file,
 * so trouble with the file cannot cost the first line. The path is fixed at construction and no
 * descriptor is kept between calls.
 */
#include "agent/debug_log.h"

#include "core/log.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

namespace orr::agent {

namespace {

constexpr std::string_view file_name = "pelloch-debug.log";

// Only the last folder gets mode 0700; missing parents are created with the default mode, and an
// existing folder keeps its own. A failure here shows up as a failed open in write().
void make_private_directory(const std::filesystem::path& directory)
{
    std::error_code error;
    if (std::filesystem::is_directory(directory, error))
        return;
    std::filesystem::create_directories(directory.parent_path(), error);
    ::mkdir(directory.c_str(), 0700);
}

} // namespace

DebugLog::DebugLog(std::string path, Clock& clock)
    : m_path(std::move(path))
    , m_clock(clock)
{
}

std::optional<std::string> DebugLog::default_path()
{
    std::filesystem::path state;
    // A relative XDG_STATE_HOME is invalid by the base-directory rules and is ignored.
    if (const char* configured = std::getenv("XDG_STATE_HOME"); configured && *configured == '/')
        state = configured;
    else if (const char* home = std::getenv("HOME"); home && *home)
        state = std::filesystem::path(home) / ".local" / "state";
    else
        return std::nullopt;
    return (state / "com.orrivale.app" / file_name).string();
}

void DebugLog::write(std::string_view message) const
{
    log_line("[Agent] ", message);
    if (m_path.empty())
        return;
    make_private_directory(std::filesystem::path(m_path).parent_path());
    int fd = ::open(m_path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY, 0600);
    if (fd < 0)
        return;
    double now = m_clock.wall_seconds();
    // A clock at or before the epoch stamps 0; otherwise the fraction is dropped, so 1000.9
    // becomes 1000.
    long long seconds = now > 0 ? static_cast<long long>(std::floor(now)) : 0;
    std::string line = "[" + std::to_string(seconds) + "] ";
    line.append(message);
    line.push_back('\n');
    // Stamp, text and newline go out in a single appending write so that lines from several
    // threads do not mix.
    ssize_t written = ::write(fd, line.data(), line.size());
    (void)written;
    ::close(fd);
}

} // namespace orr::agent
