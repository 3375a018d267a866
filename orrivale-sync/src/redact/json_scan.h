// A strict, allocation-free JSON validator for transcript lines, with a callback per string.
//
// It decides which lines count as JSON for image extraction and JSON-aware redaction: one
// RFC 8259 value with optional whitespace around it, no byte order mark, strings of well-formed
// UTF-8 whose \u escapes pair their surrogates, finite numbers, and arrays and objects nested
// fewer than kMaxLineDepth levels. It accepts exactly what the DOM parser accepts for such
// lines, so it can stand in front of that parser and keep the lines it would pass unchanged
// away from it.
//
// `visit(StringToken)` is called for every string, member names included, in text order.
//
// `parse_json_text` builds the tree of such a line. It gives what the DOM parser gives for it
// (the last of two equal member names wins; integers that fit stay signed or unsigned integers,
// all other numbers are doubles), but copies strings whole instead of byte by byte, which is
// what makes long Base64 image strings cheap.
#pragma once

#include <nlohmann/json.hpp>

#include <cstddef>
#include <string>
#include <string_view>

namespace orrivale_sync::redact {

// Lines whose arrays and objects nest this deep or deeper are not JSON.
inline constexpr size_t kMaxLineDepth = 128;

struct StringToken {
    std::string_view raw;  // between the quotation marks, escapes as written
    bool is_key;
    bool has_escapes;
};

class StringVisitor {
public:
    virtual void visit(const StringToken&) = 0;

protected:
    ~StringVisitor() = default;
};

// Whether `text` is one JSON value; strings are reported to `visitor` (may be null) on the way.
// A false answer may come after some strings were already reported.
bool scan_json(std::string_view text, StringVisitor* visitor);

// Whether `text` is one JSON value, and if so its tree in `out`.
bool parse_json_text(std::string_view text, nlohmann::json& out);

// The decoded value of a string token that scan_json accepted.
void decode_json_string(std::string_view raw, std::string& out);

} // namespace orrivale_sync::redact
