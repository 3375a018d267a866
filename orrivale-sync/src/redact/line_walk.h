// Internal to the redaction module: the line-by-line driver that image extraction and redaction
// share, and the data-URL rule it applies to string values.
#pragma once

#include "orrivale-sync/redact/images.h"

#include <optional>
#include <string>
#include <string_view>

namespace orrivale_sync::redact::detail {

struct WalkMode {
    bool images; // apply the data-URL and image-object rules
    bool redact; // apply the redaction rules
};

ExtractedChunk rewrite_lines(std::string_view text, WalkMode mode);
// The same into `result`, whose buffers are reused. A text of several MiB is cut after JSON lines
// into up to `max_runs` runs (default_runs() when not given) rewritten side by side on threads;
// the bytes and the image list are those of one run over the whole text.
void rewrite_lines(std::string_view text, WalkMode mode, ExtractedChunk& result);
void rewrite_lines(std::string_view text, WalkMode mode, ExtractedChunk& result, size_t max_runs);
// Runs a text is cut into by default: the hardware's threads, at most 4.
size_t default_runs();

// Whether the data-URL rule replaces this string value (a Base64 image data URL, taken or not).
bool is_image_data_url(std::string_view value);
// The replacement of such a value: its image reference, or the omission text.
std::string data_url_replacement(
    std::string_view value, std::vector<TraceImagePayload>& payloads, ImageDigests& digests);

} // namespace orrivale_sync::redact::detail
