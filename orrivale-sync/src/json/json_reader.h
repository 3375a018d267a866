// The strict reader of the service's answers and of the collector's own small files.
//
// A body is read by orr::read_json (core/json.h), the rule of every reader: exactly one JSON value
// with optional white space around it (no byte order mark, no NUL byte), and error messages that
// are valid UTF-8. The tree keeps what the
// record decoders need and a generic DOM would lose: every object member in the order written,
// duplicates included, and the kind of each number as written (a non-negative integer literal,
// a negative one, or anything with a fraction or exponent, which counts as a float). Nesting is
// limited: a value with more than `max_depth` levels of arrays and objects is rejected before it
// is built, so a hostile answer cannot exhaust the stack or memory beyond its own size.
//
// Record decoders on top (wire.h) apply the field rules; `RecordReader` holds those rules once.
#pragma once

#include "core/json.h"
#include "core/result.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace orrivale_sync {

struct JsonNode {
    enum class Kind { Null, Bool, Unsigned, Integer, Float, String, Array, Object };

    Kind kind = Kind::Null;
    bool boolean = false;
    uint64_t unsigned_value = 0;
    int64_t integer_value = 0;
    double float_value = 0.0;
    std::string text;
    std::vector<JsonNode> items;
    std::vector<std::pair<std::string, JsonNode>> members;

    bool is_object() const { return kind == Kind::Object; }
    // The last member of that name, or null when there is none or this is not an object.
    const JsonNode* last_member(std::string_view name) const;
    // As a generic value, with object keys in ascending byte order and the last duplicate kept.
    nlohmann::json to_generic() const;
};

// Typed answer records allow the answer readers' 128 levels; generic values (error and conflict
// details) stop at 127, as every generic reader does (core/json.h).
inline constexpr size_t record_max_depth = orr::answer_max_depth;
using orr::generic_max_depth;

orr::Result<JsonNode> parse_json_strict(std::string_view text, size_t max_depth);

// "a string", "an integer", ...: how a value of the wrong kind is named in messages.
std::string describe_kind(const JsonNode& node);

// Walks the members of one object for a record decoder: rejects duplicates of the named fields
// and collects them, so a decoder asks `take(name)` once per field in its table order.
class RecordReader {
public:
    // Fails with "invalid type: ..., expected struct {record}" when `node` is not an object, and
    // with "duplicate field `{}`" for a named field given twice. Other members are skipped.
    static orr::Result<RecordReader> open(
        const JsonNode& node, std::string_view record, std::initializer_list<std::string_view> fields);

    // The field's value, or null when absent. Optional fields treat JSON null as absent.
    const JsonNode* optional(std::string_view field) const;
    orr::Result<const JsonNode*> required(std::string_view field) const;

private:
    std::vector<std::pair<std::string_view, const JsonNode*>> m_fields;
};

// Value checks of the decoders, each failing with "invalid type: {kind}, expected {what}".
orr::Result<std::string> read_string(const JsonNode& node);
orr::Result<double> read_f64(const JsonNode& node);
orr::Result<uint64_t> read_unsigned(const JsonNode& node, uint64_t max, std::string_view type_name);

} // namespace orrivale_sync
