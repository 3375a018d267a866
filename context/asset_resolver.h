// Looking up a request path of the application's scheme in an asset table.
//
// The chain for a request path (the path component only, without query or fragment): drop one
// trailing "/", percent-decode (an invalid escape stays as it is, bytes that are not UTF-8 become
// U+FFFD), treat "" as "index.html", drop the leading "/"; then try the path, the path + ".html",
// the path + "/index.html" and finally "index.html". A candidate whose stream does not decode to
// its recorded length counts as missing and the chain goes on, so only a table without a
// decodable index.html fails. The answer carries the key actually served and its type: every
// unknown route is the main page, typed text/html.
//
// Pure and thread-safe; decoding a large entry (video, the PDF decoders) takes a while, so the
// scheme handler may run it on a worker. The table is a map, never the file system: "/../x" is
// just a key that does not exist.
#pragma once

#include <string>
#include <string_view>

#include "context/asset_table.h"
#include "core/result.h"

namespace orr::context {

struct ResolvedAsset {
    std::string key; // the key served, with its leading "/" ("/index.html")
    std::string bytes; // the decompressed file
    std::string_view mime; // the type of the file served
};

Result<ResolvedAsset> resolve(const AssetTable&, std::string_view request_path);

// Decompresses one entry; fails when the stream is corrupt, points outside the blob, or does not
// decode to exactly `raw_len` bytes. Never allocates more than `raw_len`.
Result<std::string> decompress_entry(const AssetTable&, const AssetEntry&);

// The website's hosting rules give "vendor/**" `Access-Control-Allow-Origin: *`; the shell mirrors
// that so the null-origin frames of community apps can fetch their libraries. Takes a served key.
bool allows_any_origin(std::string_view served_key);

// The website's hosting rules keep the MCP connector's consent page out of every frame (its
// "Connect" button must not be clickable through someone else's page); the shell serves it with
// the same `frame-ancestors 'none'` and `X-Frame-Options: DENY`. Takes a served key.
bool refuses_framing(std::string_view served_key);

} // namespace orr::context
