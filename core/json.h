// JSON values, their compact text, and a reader that reports what nlohmann's parse() hides.
//
// `json` keeps object members in ascending byte order of their keys: replies built as maps come
// out sorted. `ordered_json` keeps members in insertion order: records are built member by member
// in their declared order. Both dump compactly through dump_json, which replaces invalid UTF-8
// with U+FFFD instead of throwing (texts from the system, the clipboard or other tools need not
// be valid).
//
// Every JSON text the program reads goes through read_json, which holds the readers' one rule: one
// whole value with nothing around it but JSON white space (a byte order mark or a NUL byte is not
// white space), a nesting limit that is checked before anything deeper is built, and error
// messages that are valid UTF-8 whatever bytes the text held. Over it, parse_json builds a value
// and can refuse or list keys that repeat within one object; other readers (the collector's
// answer tree) bring their own builder. Each number keeps the kind it was written as: a value
// without fraction, exponent or minus sign that fits 64 bits is unsigned, a negative integer that
// fits is integer, anything else is float. number_kind() tells.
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
    Integer, // negative, no fraction or exponent, fits in 64 bits
    Float, // everything else that is a number
};

// The kind of a number value, or none for anything that is not a number.
std::optional<NumberKind> number_kind(const json& value);
std::optional<NumberKind> number_kind(const ordered_json& value);

// Nesting levels the readers of service answers accept (an answer 129 levels deep fails).
inline constexpr std::size_t answer_max_depth = 128;
// Nesting levels of a generic value or a transcript line (a value 128 levels deep fails).
inline constexpr std::size_t generic_max_depth = 127;

namespace detail {
// The reader's message for a failed parse: without nlohmann's exception id, lossily decoded.
std::string reader_message(std::string_view what);
// A failure the parser itself lets through: a leading byte order mark (it skips one), or a NUL
// byte after the value (it takes a NUL for the end of the input).
std::optional<std::string> refused_outside_the_value(std::string_view text, bool parsed);

// Forwards nlohmann's SAX events to a builder, holding the nesting limit and the parser's messages.
template <typename Handler> class StrictSax {
public:
    using number_integer_t = json::number_integer_t;
    using number_unsigned_t = json::number_unsigned_t;
    using number_float_t = json::number_float_t;
    using string_t = json::string_t;
    using binary_t = json::binary_t;

    StrictSax(Handler& handler, std::size_t max_depth)
        : m_handler(handler)
        , m_max_depth(max_depth)
    {
    }

    bool null() { return m_handler.null(); }
    bool boolean(bool value) { return m_handler.boolean(value); }
    bool number_integer(number_integer_t value) { return m_handler.number_integer(value); }
    bool number_unsigned(number_unsigned_t value) { return m_handler.number_unsigned(value); }
    bool number_float(number_float_t value, const string_t& text) { return m_handler.number_float(value, text); }
    bool string(string_t& value) { return m_handler.string(value); }
    // JSON text holds no binary values; the parser never reports one.
    bool binary(binary_t&) { return false; }
    bool start_object(std::size_t size) { return enter() && m_handler.start_object(size); }
    bool key(string_t& key) { return m_handler.key(key); }
    bool end_object()
    {
        --m_depth;
        return m_handler.end_object();
    }
    bool start_array(std::size_t size) { return enter() && m_handler.start_array(size); }
    bool end_array()
    {
        --m_depth;
        return m_handler.end_array();
    }
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& exception)
    {
        m_error = reader_message(exception.what());
        return false;
    }

    const std::string& error() const { return m_error; }

private:
    bool enter()
    {
        if (++m_depth > m_max_depth) {
            m_error = "recursion limit exceeded";
            return false;
        }
        return true;
    }

    Handler& m_handler;
    std::size_t m_max_depth;
    std::size_t m_depth = 0;
    std::string m_error;
};
} // namespace detail

// Reads one whole JSON text into `handler`, which has nlohmann's SAX members from null() to
// end_array() (without binary() and parse_error()) and `std::string failure() const`, its reason
// when one of them returned false. At most `max_depth` arrays and objects may be open at once
// (the outermost is level 1); deeper text fails with "recursion limit exceeded" before the
// handler sees it. Other errors: the handler's failure(), or the parser's message, such as
// "parse error at line 1, column 3: syntax error while parsing value - unexpected number literal;
// expected end of input", "parse error at byte 1: a byte order mark is not JSON" or "parse error
// at byte 8: a NUL byte is not JSON".
template <typename Handler> Result<void> read_json(std::string_view text, Handler& handler, std::size_t max_depth)
{
    if (auto refused = detail::refused_outside_the_value(text, false))
        return Error(std::move(*refused));
    detail::StrictSax<Handler> sax(handler, max_depth);
    bool parsed = false;
    try {
        parsed = json::sax_parse(text.begin(), text.end(), &sax, json::input_format_t::json, true, false);
    } catch (const nlohmann::json::exception& exception) {
        return Error(detail::reader_message(exception.what()));
    }
    if (!parsed) {
        if (!sax.error().empty())
            return Error(sax.error());
        std::string failure = handler.failure();
        return Error(failure.empty() ? std::string("invalid JSON") : std::move(failure));
    }
    if (auto refused = detail::refused_outside_the_value(text, true))
        return Error(std::move(*refused));
    return {};
}

struct ParseOptions {
    // Fail with "duplicate field `{key}`" when a key repeats within one object.
    bool reject_duplicate_keys = false;
    // Most arrays and objects that may be open at once; deeper text fails with
    // "recursion limit exceeded". The outermost array or object is level 1.
    std::size_t max_depth = answer_max_depth;
};

template <typename Json> struct BasicParsedJson {
    Json value;
    // Keys that repeated within one object, in the order their repeats were read. The value read
    // last is the one kept. Empty when reject_duplicate_keys is set (a repeat fails instead).
    std::vector<std::string> duplicate_keys;
};

using ParsedJson = BasicParsedJson<json>;
using ParsedOrderedJson = BasicParsedJson<ordered_json>;

// Errors: "duplicate field `{}`" or read_json's.
Result<ParsedJson> parse_json(std::string_view text, ParseOptions options = {});
Result<ParsedOrderedJson> parse_ordered_json(std::string_view text, ParseOptions options = {});

} // namespace orr
