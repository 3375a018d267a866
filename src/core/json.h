// JSON values, their compact text, and a reader that reports what nlohmann's parse() hides.
//
// `json` keeps object members in ascending byte order of their keys: replies built as maps come
// out sorted. `ordered_json` keeps members in insertion order: records are built member by member
// in their declared order. Both dump compactly through dump_json, which replaces invalid UTF-8
// with U+FFFD instead of throwing (texts from the system, the clipboard or other tools need not
// be valid).
//
// parse_json reads one whole JSON text (whitespace around the value allowed, nothing else) with a
// nesting limit, and can refuse or list keys that repeat within one object. Each number keeps the
// kind it was written as: a value without fraction, exponent or minus sign that fits 64 bits is
// unsigned, a negative integer that fits is integer, anything else is float. number_kind() tells.
//
// Pure functions; safe from any thread.
#pragma once

#include "core/result.h"

#include <nlohmann/json.hpp>

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orr {

using json = nlohmann::json;
using ordered_json = nlohmann::ordered_json;

// Compact text, invalid UTF-8 in strings or keys replaced by U+FFFD, non-ASCII written as is.
std::string dump_json(const json& value);
std::string dump_json(const ordered_json& value);

enum class NumberKind {
    Unsigned, // no fraction, exponent or minus sign, fits in 64 bits
    Integer,  // negative, no fraction or exponent, fits in 64 bits
    Float,    // everything else that is a number
};

// The kind of a number value, or none for anything that is not a number.
std::optional<NumberKind> number_kind(const json& value);
std::optional<NumberKind> number_kind(const ordered_json& value);

// Nesting levels the readers of service answers accept (an answer 129 levels deep fails).
inline constexpr std::size_t answer_max_depth = 128;
// Nesting levels of a generic value or a transcript line (a value 128 levels deep fails).
inline constexpr std::size_t generic_max_depth = 127;

struct ParseOptions {
    // Fail with "duplicate field `{key}`" when a key repeats within one object.
    bool reject_duplicate_keys = false;
    // Most arrays and objects that may be open at once; deeper text fails with
    // "recursion limit exceeded". The outermost array or object is level 1.
    std::size_t max_depth = answer_max_depth;
};

template<typename Json>
struct BasicParsedJson {
    Json value;
    // Keys that repeated within one object, in the order their repeats were read. The value read
    // last is the one kept. Empty when reject_duplicate_keys is set (a repeat fails instead).
    std::vector<std::string> duplicate_keys;
};

using ParsedJson = BasicParsedJson<json>;
using ParsedOrderedJson = BasicParsedJson<ordered_json>;

// Errors: "duplicate field `{}`", "recursion limit exceeded", or the reader's own message, such as
// "parse error at line 1, column 3: syntax error while parsing value - unexpected number literal;
// expected end of input" or "number overflow parsing '1e400'" (always valid UTF-8).
Result<ParsedJson> parse_json(std::string_view text, ParseOptions options = {});
Result<ParsedOrderedJson> parse_ordered_json(std::string_view text, ParseOptions options = {});

} // namespace orr
