/*
 * Answers two questions about an asset key from one table: its content type, and whether its bytes
 * are already compressed. Both public functions cut the extension from the key, look up its row,
 * and then decide for themselves what a missing or unknown extension means.
 */
#include "context/mime.h"

#include "core/ascii.h"

#include <array>
#include <optional>
#include <utility>

namespace orr::context {

namespace {

struct MimeRow {
    std::string_view extension;
    std::string_view mime;
    bool precompressed;
};

constexpr std::string_view kOctetStream = "application/octet-stream";

// Keep each extension unique: row_for() returns the first match, so a second row for the same
// extension would never be reached.
constexpr std::array kMimeRows = {
    MimeRow { "html", "text/html; charset=utf-8", false },
    MimeRow { "htm", "text/html; charset=utf-8", false },
    MimeRow { "js", "text/javascript; charset=utf-8", false },
    MimeRow { "mjs", "text/javascript; charset=utf-8", false },
    MimeRow { "css", "text/css; charset=utf-8", false },
    MimeRow { "json", "application/json", false },
    MimeRow { "map", "application/json", false },
    MimeRow { "svg", "image/svg+xml", false },
    MimeRow { "png", "image/png", true },
    MimeRow { "jpg", "image/jpeg", true },
    MimeRow { "jpeg", "image/jpeg", true },
    MimeRow { "webp", "image/webp", true },
    MimeRow { "gif", "image/gif", true },
    MimeRow { "avif", "image/avif", true },
    MimeRow { "ico", "image/x-icon", false },
    MimeRow { "ttf", "font/ttf", false },
    MimeRow { "otf", "font/otf", false },
    MimeRow { "woff", "font/woff", true },
    MimeRow { "woff2", "font/woff2", true },
    MimeRow { "mp4", "video/mp4", true },
    MimeRow { "webm", "video/webm", true },
    MimeRow { "wasm", "application/wasm", false },
    MimeRow { "txt", "text/plain; charset=utf-8", false },
    MimeRow { "xml", "application/xml", false },
};

// The extension of the last segment; a leading dot ("/.nojekyll") names a file, not an extension.
std::optional<std::string_view> extension_of(std::string_view key)
{
    // Cutting at the last "/" first keeps dots in directory names out: "/v1.2/data" has no
    // extension, while "/a/app.min.js" gives "js". A name that ends in a dot gives an empty
    // extension, which matches no row.
    auto slash = key.rfind('/');
    std::string_view name = slash == std::string_view::npos ? key : key.substr(slash + 1);
    auto dot = name.rfind('.');
    if (dot == std::string_view::npos || dot == 0)
        return std::nullopt;
    return name.substr(dot + 1);
}

const MimeRow* row_for(std::string_view extension)
{
    for (const auto& row : kMimeRows) {
        if (equals_ignoring_ascii_case(extension, row.extension))
            return &row;
    }
    return nullptr;
}

} // namespace

std::string_view mime_for_key(std::string_view key)
{
    auto extension = extension_of(key);
    if (!extension)
        return "application/json";
    // No extension and an unknown one differ: "/data" is JSON, but "/data.bin" has no row and
    // falls back to the octet-stream type.
    const MimeRow* row = row_for(*extension);
    return row ? row->mime : kOctetStream;
}

bool is_precompressed_key(std::string_view key)
{
    auto extension = extension_of(key);
    if (!extension)
        return false;
    const MimeRow* row = row_for(*extension);
    // An unknown extension counts as not yet compressed.
    return row && row->precompressed;
}

} // namespace orr::context
