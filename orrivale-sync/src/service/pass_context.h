// What every request of one sync pass carries: the pass's HTTP client, the service's base URL (no
// trailing "/"), the bearer token and this device's identity. Built once per pass and handed by
// reference; it refers to values the pass owns and lives no longer than the pass.
#pragma once

#include "orrivale-sync/service/http_client.h"
#include "orrivale-sync/service/identity.h"

#include <string_view>

namespace orrivale_sync {

struct PassContext {
    HttpClient& client;
    std::string_view base_url;
    std::string_view token;
    const DeviceIdentity& identity;
};

} // namespace orrivale_sync
