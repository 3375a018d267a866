// Reading one of the small files the collector keeps or inspects (its own state files, a
// repository's ".git" file or config) whole into memory.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace orrivale_sync {

// The file's bytes, or nothing when it cannot be opened or a read fails part way.
std::optional<std::string> read_whole_file(const std::filesystem::path& path);

} // namespace orrivale_sync
