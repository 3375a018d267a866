/*
 * Walks the web root recursively and returns its regular files sorted by key, or an error at the
 * first entry that cannot be packed or read.
 */
#include "web_root.h"

#include <algorithm>
#include <system_error>

namespace orr::asset_pack {

namespace fs = std::filesystem;

Result<std::vector<SourceFile>> list_web_root(const fs::path& root)
{
    std::error_code error;
    if (!fs::is_directory(root, error)) {
        return Error("web root " + root.string()
            + " does not exist; build the web interface first (npm ci && npm run build in frontend/)");
    }

    std::vector<SourceFile> files;
    fs::recursive_directory_iterator it(root, fs::directory_options::none, error);
    if (error)
        return Error("cannot read web root " + root.string() + ": " + error.message());
    for (; it != fs::recursive_directory_iterator(); it.increment(error)) {
        if (error)
            return Error("cannot read web root " + root.string() + ": " + error.message());
        const fs::path& path = it->path();
        // Computed from the path text alone: root "dist" and path "dist/js/app.js" give
        // "/js/app.js".
        std::string key = "/" + path.lexically_relative(root).generic_string();
        // Queries the entry itself; status() would follow a link and report its target, hiding it
        // from the check below.
        fs::file_status status = it->symlink_status(error);
        if (error)
            return Error("cannot read " + key + ": " + error.message());
        if (fs::is_symlink(status))
            return Error("symbolic links are not packed: " + key);
        if (fs::is_directory(status))
            continue;
        if (!fs::is_regular_file(status))
            return Error("not a regular file: " + key);
        files.push_back({ std::move(key), path });
    }
    // A failed increment turns the iterator into the end iterator and leaves the loop, so without
    // this check a partial listing would pass as complete.
    if (error)
        return Error("cannot read web root " + root.string() + ": " + error.message());

    std::sort(files.begin(), files.end(), [](const SourceFile& a, const SourceFile& b) { return a.key < b.key; });
    return files;
}

} // namespace orr::asset_pack
