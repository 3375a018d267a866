// Compressing web files into raw Brotli streams, with a cache that survives between builds.
//
// Text (scripts, pages, style sheets, JSON, SVG, WebAssembly) takes the slowest, densest setting;
// files that are already compressed (images, woff/woff2, video) take a quick one. A stream is
// cached under the SHA-256 of the file's bytes and the settings, so a rebuild compresses only
// what changed. Cache files are written under a temporary name and renamed, so an interrupted
// build never leaves a truncated stream behind. Safe to call from several threads at once.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "core/result.h"
#include "web_root.h"

namespace orr::asset_pack {

struct PackedFile {
    std::string key;
    uint64_t raw_len;
    uint64_t compressed_len;
    std::filesystem::path stream_path; // the cached raw Brotli stream
    std::optional<std::string> script_hash; // "'sha256-<base64>'" for .js and .mjs
};

Result<PackedFile> pack_file(const SourceFile&, const std::filesystem::path& cache_dir);

} // namespace orr::asset_pack
