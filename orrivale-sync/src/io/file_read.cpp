/*
 * Copies a file's bytes unchanged through a string stream; an empty file gives an empty string,
 * not none.
 */
#include "orrivale-sync/io/file_read.h"

#include <fstream>
#include <sstream>

namespace orrivale_sync {

std::optional<std::string> read_whole_file(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return std::nullopt;
    std::ostringstream buffer;
    buffer << in.rdbuf();
    if (in.bad())
        return std::nullopt;
    return std::move(buffer).str();
}

} // namespace orrivale_sync
