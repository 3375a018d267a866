// Replacing one of the collector's own files so that a crash never leaves it half written.
//
// The bytes go to "{name}.tmp" in the same folder, are synced to disk, and the temporary file is
// renamed over the target; then the folder is synced so the rename itself survives a power loss.
// A reader sees either the old file whole or the new one whole.
#pragma once

#include "core/result.h"

#include <filesystem>
#include <functional>
#include <string_view>

namespace orrivale_sync {

// Runs between the synced temporary file and the rename; tests use it to stop there as a crash
// would. An error returned by it is returned unchanged, with the target left as it was.
using BeforeRenameHook = std::function<orr::Result<void>(const std::filesystem::path& temporary)>;

// Errors carry the system's error text ("Permission denied").
orr::Result<void> replace_file_contents(
    const std::filesystem::path& target, std::string_view bytes, const BeforeRenameHook& before_rename = {});

} // namespace orrivale_sync
