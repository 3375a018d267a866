// Internal to the redaction module: the one walk over a parsed transcript line that both image
// extraction and JSON-aware redaction use, and the line-by-line driver around it.
#pragma once

#include "orrivale-sync/src/redact/images.h"

#include <string>
#include <string_view>

namespace orrivale_sync::redact::detail {

struct WalkMode {
    bool images;  // apply the data-URL and image-object rules
    bool redact;  // apply the redaction rules to string values
};

struct ImageSink {
    std::vector<TraceImagePayload>& payloads;
    ImageDigests& digests;
};

bool walk_value(nlohmann::json& value, ImageSink& sink, WalkMode mode);

// Compact, member-sorted text of a value; invalid UTF-8 cannot occur in parsed values, but is
// replaced rather than thrown on.
bool dump_compact(const nlohmann::json& value, std::string& out);

ExtractedChunk rewrite_lines(std::string_view text, WalkMode mode);

} // namespace orrivale_sync::redact::detail
