/*
 * Connects the collector's environment to the real system. system() fills in every member in one
 * place, and wall_seconds reads through the clock pointer, which must be set by then.
 */
#include "orrivale-sync/io/environment.h"

#include "core/encoding.h"
#include "core/log.h"

#include <unistd.h>

#include <array>
#include <cstdlib>

namespace orrivale_sync {

void log_collector_line(std::string_view line)
{
    // The collector's lines carry their line feed; the log writer adds its own.
    if (line.ends_with('\n'))
        line.remove_suffix(1);
    orr::log_line("", line);
}

std::optional<std::string> system_host_name()
{
    std::array<char, 256> buffer {};
    // The last byte is never offered and stays zero, so the name is terminated even if it was cut
    // to fit.
    if (::gethostname(buffer.data(), buffer.size() - 1) != 0)
        return std::nullopt;
    return std::string(buffer.data());
}

double CollectorEnvironment::wall_seconds() const
{
    double seconds = clock->wall_seconds();
    return seconds < 0.0 ? 0.0 : seconds;
}

CollectorEnvironment CollectorEnvironment::system()
{
    CollectorEnvironment env;
    env.clock = &orr::SystemClock::instance();
    env.host_name = system_host_name;
    env.new_uuid = orr::uuid_v4;
    env.log = log_collector_line;
    // A variable set to an empty value is kept as an empty string, distinct from unset.
    if (const char* value = std::getenv("XDG_DATA_HOME"))
        env.xdg_data_home = std::string(value);
    return env;
}

} // namespace orrivale_sync
