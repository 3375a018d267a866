// Listing the files of a web root for packing.
//
// Every regular file below the root becomes one entry keyed "/" + its relative path with "/"
// separators. Dot-folders are walked like any other (the universal-links file lives in
// ".well-known"); a symbolic link anywhere below the root fails the listing, because the table
// must hold what the build produced, not whatever a link points at.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "core/result.h"

namespace orr::asset_pack {

struct SourceFile {
    std::string key;
    std::filesystem::path path;
};

// Sorted by key (byte order).
Result<std::vector<SourceFile>> list_web_root(const std::filesystem::path& root);

} // namespace orr::asset_pack
