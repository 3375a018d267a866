// Redaction of text bound for the service, and the collector's digest text.
//
// `redact_text` removes NUL characters and then applies, each as one left-to-right pass over
// the output of the one before, eight token rules, the long-blob rule and the assignment rule.
// Every rule is a hand-written scanner whose work is linear in the text: the rule tails are
// maximal runs of a class that excludes the next delimiter, so no rule ever needs to backtrack.
// Word boundaries and whitespace are Unicode ones (text_classes.h); the two case-insensitive
// rules fold the long s and the Kelvin sign onto `s` and `k`.
//
// A pass that finds nothing copies nothing. Pure functions, safe on any thread.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace orrivale_sync::redact {

inline constexpr std::string_view kRedacted = "[redacted]";
inline constexpr std::string_view kClipNotice = "\n\n[clipped: file exceeds the sync size cap]";

// NUL removal, then every rule.
std::string redact_text(std::string_view text);

enum class NulCharacters { Remove, Keep };

// The same rules, writing into `out` only when something changes. Returns whether it did; `out`
// is left as it was otherwise. A match replaced by the same text ("[redacted]" after a secret
// name) is no change. With NulCharacters::Keep the NUL step is skipped: a decoded JSON string
// keeps a NUL that its line carried escaped.
//
// `marks` (ascending positions in `text`) are moved along with the changes, so that they point
// at the same places of `out`. A mark must lie where no match can reach, such as between two
// texts joined by a quotation mark and a line feed, which no rule matches across once the text
// holds no private-key block.
bool redact_into(std::string_view text, std::string& out, NulCharacters nul = NulCharacters::Remove,
    std::vector<size_t>* marks = nullptr);

// The private-key blocks of the text as the private-key rule finds them: [begin, end) ranges,
// left to right, not overlapping.
void private_key_blocks(std::string_view text, std::vector<std::pair<size_t, size_t>>& blocks);

// The text when it has at most `limit` Unicode scalar values; otherwise its first `limit`
// scalar values (orr::take_scalars) followed by kClipNotice.
std::string truncate_chars(std::string_view text, uint64_t limit);

} // namespace orrivale_sync::redact
