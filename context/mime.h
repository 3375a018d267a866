// Content types of embedded assets.
//
// The type always follows the extension of the key that is actually served, never the path that
// was asked for: a missing "/assets/x.js" answered with index.html must say text/html, or module
// scripts fail the strict MIME check silently instead of raising the error event that the page's
// stale-build reload listens for. Pure and thread-safe; used by the pack tool and the resolver.
#pragma once

#include <string_view>

namespace orr::context {

// The content type for an asset key such as "/assets/main-X.js" (case-insensitive extension of
// the last path segment). A name without an extension is served as JSON: the only such file the
// web build ships is the universal-links file under "/.well-known/".
std::string_view mime_for_key(std::string_view key);

// True for types whose bytes are already compressed (images, fonts in compressed containers,
// video), where a slow Brotli setting buys nothing.
bool is_precompressed_key(std::string_view key);

} // namespace orr::context
