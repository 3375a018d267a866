// Preparing a transcript chunk for upload: inline images out, then secrets out, in one walk.
//
// A line that is JSON (by the grammar of transcript lines, json/line_json.h: any depth, any
// number or escape) is read once, and the rules of redact_text apply to the decoded text of
// every string in it, member names included and every member of a repeated name too, so a
// secret written with JSON escapes is found and the line stays JSON. A string that is itself a
// JSON text (tool-call arguments are stored that way, and so is a JSON string literal) is decoded,
// redacted and re-encoded the same way, to any depth. When the strings of one value, joined by
// line feeds in the order they are written, hold a private-key block, every string the block
// spans is redacted, so a key kept as an array of lines is caught as one block. A line that changes is
// written in the compact, member-sorted form of the image step; a line in which nothing changes
// (a value that already reads "[redacted]" included) passes byte for byte.
//
// Runs of lines that are not JSON are redacted as raw text, as a whole, so a private-key block
// over several lines is still found; a line that only becomes JSON through that (a NUL removed,
// lines joined where a block was replaced) is then treated as the JSON line it now is. So
// redacting the result again changes nothing.
//
// Pure function, safe on any thread.
#pragma once

#include "orrivale-sync/redact/images.h"

#include <string_view>

namespace orrivale_sync::redact {

ExtractedChunk extract_images_and_redact(std::string_view chunk);
// The same into `out`, whose buffers are reused (one chunk after another of an upload).
void extract_images_and_redact(std::string_view chunk, ExtractedChunk& out);

} // namespace orrivale_sync::redact
