// Strict RFC 4648 Base64 for inline images: the standard alphabet, "=" padding to a multiple of
// four (at most two, only at the end), zero spare bits; no whitespace, no URL-safe letters.
// Validation and decoding run block by block, so a caller can hash an image without holding its
// bytes.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>

namespace orrivale_sync::redact {

// The decoded length of a canonically padded text, or none when the length cannot be one.
std::optional<uint64_t> base64_decoded_length(std::string_view text);

// Decodes `text`, handing the bytes to `sink` in blocks; false when the text is not canonical
// Base64 (the sink may have seen a prefix by then).
bool base64_decode_strict_blocks(std::string_view text, const std::function<void(std::string_view)>& sink);

} // namespace orrivale_sync::redact
