// The note-folder half of a sync pass.
#pragma once

#include "core/result.h"
#include "orrivale-sync/src/folders/known_folders.h"
#include "orrivale-sync/src/lib/environment.h"
#include "orrivale-sync/src/lib/http_client.h"
#include "orrivale-sync/src/lib/identity.h"
#include "orrivale-sync/src/lib/wire.h"

#include <string_view>
#include <vector>

namespace orrivale_sync::folders {

// Brings the service's copy of every enabled folder up to date; stops at the first failure.
orr::Result<void> sync_folders(HttpClient& client, std::string_view base_url, std::string_view token,
    const DeviceIdentity& identity, KnownFolders& known, const std::vector<FolderSource>& folders,
    const CollectorEnvironment& environment);

} // namespace orrivale_sync::folders
