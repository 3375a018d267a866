// Inline images of transcript chunks, moved out of the text before upload.
//
// In a line that is JSON, a string value that is a Base64 image data URL and the `data` member
// of an image object are replaced by "orrivale-trace-image://" and the SHA-256 digest of the
// image bytes; the image itself is returned as a payload for the image endpoint. An image that
// cannot be taken becomes "[image payload omitted]". Lines that are not JSON, and JSON lines
// without a replacement, pass through byte for byte; a rewritten line is compact JSON with
// members in ascending byte order of their names (a name given twice keeps both members, in
// their order), numbers in the shortest form of their value, and strings escaped only where
// JSON requires it.
//
// Pure functions over the caller's payload list and digest set; safe on any thread.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

namespace orrivale_sync::redact {

inline constexpr std::string_view kImageReferencePrefix = "orrivale-trace-image://";
inline constexpr std::string_view kImageOmitted = "[image payload omitted]";
inline constexpr uint64_t kMaxImageBytes = 20'000'000;

struct TraceImagePayload {
    std::string sha256; // digest of the decoded bytes, lower-case hexadecimal
    std::string media_type; // one of the supported types, lower case
    std::string data; // the Base64 text as it stood in the transcript
    bool operator==(const TraceImagePayload&) const = default;
};

struct TraceImageRef {
    std::string sha256;
    std::string media_type;
    bool operator==(const TraceImageRef&) const = default;
};

using ImageDigests = std::unordered_set<std::string>;

// A chunk after image extraction (and, for extract_images_and_redact, redaction).
struct ExtractedChunk {
    std::string text;
    std::vector<TraceImagePayload> images; // in the order first met, each digest once
};

// The lower-case media type when it is one of image/png, gif, jpeg, webp, avif.
std::optional<std::string> supported_image_media_type(std::string_view media_type);

// The image reference for a Base64 image, adding a payload the first time its digest is met;
// none when the type is unsupported, the Base64 is not strict or the image is too large.
std::optional<std::string> capture_image(std::string_view media_type, std::string_view base64,
    std::vector<TraceImagePayload>& payloads, ImageDigests& digests);

// Image extraction alone, line by line. Lines whose arrays and objects nest 128 or more levels
// deep are not looked into.
ExtractedChunk extract_inline_images(std::string_view text);

// The payload list of a chunk as its upload lists it.
std::vector<TraceImageRef> image_refs(const std::vector<TraceImagePayload>& payloads);

} // namespace orrivale_sync::redact
