// What the collector asks of the world outside it: clocks, the host name, fresh UUIDs and where
// its diagnostic lines go.
//
// Production code takes `CollectorEnvironment::system()`; tests replace single members with
// fakes (a manual clock, a fixed host name, a capturing log) so that no test waits for real
// time or touches the process environment. Every member is safe to call from any thread.
#pragma once

#include "core/clock.h"

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace orrivale_sync {

using MonotonicTime = std::chrono::steady_clock::time_point;

struct CollectorEnvironment {
    // Wall time (seconds since the Unix epoch), monotonic time and the loop's sleeps; never null.
    orr::Clock* clock = nullptr;
    // The raw host name bytes, or none when the lookup fails.
    std::function<std::optional<std::string>()> host_name;
    // A random version 4 UUID in its 36-character lower-case form.
    std::function<std::string()> new_uuid;
    // One whole diagnostic line, newline included; by default it goes through the log writer
    // (core/log.h), so it reaches standard error in one write(2), or a test's capture.
    std::function<void(std::string_view)> log;
    // The value of XDG_DATA_HOME (where the OpenCode store lives), read once; none when unset.
    std::optional<std::string> xdg_data_home;

    static CollectorEnvironment system();

    // Seconds since the Unix epoch, 0.0 before it.
    double wall_seconds() const;
    MonotonicTime monotonic_now() const { return clock->monotonic_now(); }
};

// The default `log`: the line, less its line feed, through orr::log_line.
void log_collector_line(std::string_view line);

std::optional<std::string> system_host_name();

} // namespace orrivale_sync
