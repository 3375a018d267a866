#include "orrivale-sync/src/folders/folder_sync.h"

namespace orrivale_sync::folders {

orr::Result<void> sync_folders(HttpClient&, std::string_view, std::string_view, const DeviceIdentity&, KnownFolders& known,
    const std::vector<FolderSource>& folders, const CollectorEnvironment&)
{
    std::set<std::string> ids;
    for (const auto& folder : folders) {
        if (folder.id)
            ids.insert(*folder.id);
    }
    known.retain(ids);
    if (folders.empty())
        return {};
    return orr::Error("sync_folders is not available in this build yet");
}

} // namespace orrivale_sync::folders
