// Preparing a transcript chunk for upload: inline images out, then secrets out, in one walk.
//
// Every line that is JSON is parsed at most once. The rules of redact_text apply to each decoded
// string value, so a secret written with JSON escapes is found and the line stays JSON; a string
// value that itself holds a JSON object or array (tool-call arguments are stored that way) is
// decoded, redacted and re-encoded the same way, to any depth. A line that changes is written in
// the compact, member-sorted form of the image step. Runs of lines that are not JSON are
// redacted as raw text, as a whole, so a private-key block over several lines is still found.
//
// In front of the parser stands an exact filter: a line it lets through unparsed would come out
// unchanged if it were parsed. Pure function, safe on any thread.
#pragma once

#include "orrivale-sync/src/redact/images.h"

#include <optional>
#include <string>
#include <string_view>

namespace orrivale_sync::redact {

ExtractedChunk extract_images_and_redact(std::string_view chunk);

// The redacted form of one decoded JSON string value (nested JSON handled as above), or none
// when redaction leaves it as it is.
std::optional<std::string> redact_json_string(std::string_view value);

} // namespace orrivale_sync::redact
