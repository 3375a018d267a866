// What a finished transcript pass reports.
#pragma once

#include "orrivale-sync/service/wire.h"

#include <cstdint>
#include <vector>

namespace orrivale_sync {

struct SyncReport {
    std::vector<TraceFailure> failures;
    uint64_t stored = 0;
    uint64_t remaining = 0;
    uint64_t deferred = 0;

    bool operator==(const SyncReport&) const = default;
};

} // namespace orrivale_sync
