/*
 * Pins down how JSON is written and read through the orr wrappers. The dump tests cover key order,
 * escaping and the repair of invalid UTF-8. The parse tests run tables of texts through parse_json
 * and compare the value, the list of repeated keys or the exact error message, with the options
 * for depth and duplicates set per call. parse_ordered_json is checked alongside it where member
 * order or number kinds matter.
 */
#include "core/json.h"

#include "core/unicode.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace std::string_literals;
using orr::json;
using orr::NumberKind;
using orr::ordered_json;

TEST(JsonKeyOrder, MapsSortByBytesAndRecordsKeepDeclaredOrder)
{
    json reply;
    reply["shift"] = true;
    reply["alt"] = false;
    reply["\xC3\xA9t\xC3\xA9"] = 1; // non-ASCII sorts after every ASCII key
    reply["Zeta"] = 2; // upper case sorts before lower case
    reply["code"] = "Space";
    EXPECT_EQ(
        orr::dump_json(reply), "{\"Zeta\":2,\"alt\":false,\"code\":\"Space\",\"shift\":true,\"\xC3\xA9t\xC3\xA9\":1}");

    // The members are added in an order that is not alphabetical, so a type that sorts its keys
    // would fail the comparison below.
    ordered_json record;
    record["cmd"] = true;
    record["ctrl"] = false;
    record["shift"] = true;
    record["alt"] = false;
    record["code"] = "Space";
    EXPECT_EQ(orr::dump_json(record), R"({"cmd":true,"ctrl":false,"shift":true,"alt":false,"code":"Space"})");
}

TEST(DumpJson, ReplacesInvalidUtf8LikeTheLossyDecoder)
{
    // The samples include sequences cut short, stray continuation bytes, an encoded surrogate (ED
    // A0 80) and an overlong form (C0 80), since a decoder can go wrong on each in a different
    // way.
    const std::string inputs[] = {
        "\x61\xF1\x80\x80\xE1\x80\xC2\x62\x80\x63\x80\xBF\x64"s,
        "\xED\xA0\x80"s,
        "\xC0\x80"s,
        "\xF0\x9F\x98"s,
        "tail \xE2\x82"s,
        "\xFF"s,
    };
    for (const auto& input : inputs) {
        SCOPED_TRACE(orr::decode_lossy(input));
        // The bad bytes are used both as a value and as a key, because both end up in the output.
        json value = { { "text", input }, { input, 1 } };
        std::string dumped;
        // The JSON library's own dump throws on invalid UTF-8 by default, so the wrapper has to
        // replace the bytes instead.
        ASSERT_NO_THROW(dumped = orr::dump_json(value));
        json clean = { { "text", orr::decode_lossy(input) }, { orr::decode_lossy(input), 1 } };
        EXPECT_EQ(dumped, orr::dump_json(clean));
        EXPECT_TRUE(orr::is_valid_utf8(dumped));
    }
}

TEST(DumpJson, IsCompactAndEscapesOnlyWhatJsonRequires)
{
    // The slash, the DEL byte and U+2028 (E2 80 A8) must pass through unescaped. The last number
    // is the largest unsigned 64-bit value and would lose digits if it went through a double.
    json value = json::array({ "\x01\x1f\"\\/\x7f\xE2\x80\xA8\n\t", nullptr, 1.5, -3, 18446744073709551615ull });
    EXPECT_EQ(
        orr::dump_json(value), "[\"\\u0001\\u001f\\\"\\\\/\x7f\xE2\x80\xA8\\n\\t\",null,1.5,-3,18446744073709551615]");
}

TEST(ParseJson, ReportsOrRejectsRepeatedKeys)
{
    struct Case {
        const char* text;
        // Keys are listed in the order their repetition is noticed, so for
        // `{"k":{"in":1,"in":2},"k":0}` the inner `in` comes before `k`. The strict read stops at
        // the first of them. The same key in a nested or neighbouring object is no repetition.
        std::vector<std::string> duplicates;
        std::string rejection; // empty: the strict read succeeds too
    } cases[] = {
        { R"({"a":1,"a":2})", { "a" }, "duplicate field `a`" },
        { R"({"a":{"a":1},"b":[{"a":1},{"a":2}]})", {}, "" },
        { R"([{"x":1},{"y":1,"x":2,"y":3}])", { "y" }, "duplicate field `y`" },
        { R"({"k":{"in":1,"in":2},"k":0})", { "in", "k" }, "duplicate field `in`" },
        { R"({"":1,"":2})", { "" }, "duplicate field ``" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        auto lenient = orr::parse_json(c.text);
        ASSERT_TRUE(lenient.is_ok()) << lenient.error().message();
        EXPECT_EQ(lenient.value().duplicate_keys, c.duplicates);

        auto strict = orr::parse_json(c.text, { .reject_duplicate_keys = true });
        if (c.rejection.empty()) {
            EXPECT_TRUE(strict.is_ok());
        } else {
            ASSERT_TRUE(strict.is_error());
            EXPECT_EQ(strict.error().message(), c.rejection);
        }
    }
    // The value read last is the one kept.
    EXPECT_EQ(orr::parse_json(R"({"a":1,"a":2})").value().value.at("a"), 2);
}

TEST(ParseJson, KeepsTheKindEachNumberWasWrittenAs)
{
    struct Case {
        const char* text;
        // Whole numbers stay integers up to the 64-bit limits and become Float one step beyond:
        // 18446744073709551615 is Unsigned and 18446744073709551616 is Float. A minus sign selects
        // Integer, even for `-0`, while a fraction or exponent makes a Float even when the value
        // is whole, as in `12.0`.
        std::optional<NumberKind> kind;
    } cases[] = {
        { "0", NumberKind::Unsigned },
        { "18446744073709551615", NumberKind::Unsigned },
        { "18446744073709551616", NumberKind::Float },
        { "-1", NumberKind::Integer },
        { "-9223372036854775808", NumberKind::Integer },
        { "-9223372036854775809", NumberKind::Float },
        { "-0", NumberKind::Integer },
        { "12.0", NumberKind::Float },
        { "1e3", NumberKind::Float },
        { "1E-2", NumberKind::Float },
        { "\"12\"", std::nullopt },
        { "true", std::nullopt },
        { "null", std::nullopt },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        auto parsed = orr::parse_json(c.text);
        ASSERT_TRUE(parsed.is_ok()) << parsed.error().message();
        EXPECT_EQ(orr::number_kind(parsed.value().value), c.kind);
        // Wrapping the text in an array checks that the kind also survives inside a container and
        // in the ordered type.
        auto ordered = orr::parse_ordered_json(std::string("[") + c.text + "]");
        ASSERT_TRUE(ordered.is_ok());
        EXPECT_EQ(orr::number_kind(ordered.value().value.at(0)), c.kind);
    }
}

// Builds a number inside `depth` containers: nested(2, false) gives `[[0]]` and nested(2, true)
// gives `{"k":{"k":0}}`.
std::string nested(std::size_t depth, bool objects)
{
    std::string text;
    for (std::size_t i = 0; i < depth; ++i)
        text += objects ? "{\"k\":" : "[";
    text += "0";
    for (std::size_t i = 0; i < depth; ++i)
        text += objects ? "}" : "]";
    return text;
}

TEST(ParseJson, RefusesNestingBeyondTheLimit)
{
    struct Case {
        // The limit itself is still accepted and one level more is refused, so the pairs of rows
        // fix the two constants at 128 and 127. With a limit of 0 even a single array fails. The
        // row with 100000 levels must come back as an ordinary error, not exhaust the stack.
        std::size_t depth;
        bool objects;
        std::size_t limit;
        bool accepted;
    } cases[] = {
        { 128, false, orr::answer_max_depth, true },
        { 129, false, orr::answer_max_depth, false },
        { 128, true, orr::answer_max_depth, true },
        { 129, true, orr::answer_max_depth, false },
        { 127, false, orr::generic_max_depth, true },
        { 128, false, orr::generic_max_depth, false },
        { 127, true, orr::generic_max_depth, true },
        { 128, true, orr::generic_max_depth, false },
        { 1, false, 0, false },
        { 100000, false, orr::answer_max_depth, false },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(
            std::to_string(c.depth) + (c.objects ? " objects" : " arrays") + ", limit " + std::to_string(c.limit));
        auto parsed = orr::parse_json(nested(c.depth, c.objects), { .max_depth = c.limit });
        EXPECT_EQ(parsed.is_ok(), c.accepted);
        if (!c.accepted) {
            ASSERT_TRUE(parsed.is_error());
            EXPECT_EQ(parsed.error().message(), "recursion limit exceeded");
        }
    }
    // Depth counts open containers, not containers seen: many siblings at one level are fine.
    std::string wide = "[";
    // Each element adds two levels to the outer array, so the text reaches depth 3, exactly the
    // limit passed below, however many elements follow.
    for (int i = 0; i < 500; ++i)
        wide += i ? ",[[]]" : "[[]]";
    wide += "]";
    EXPECT_TRUE(orr::parse_json(wide, { .max_depth = 3 }).is_ok());
}

TEST(ParseJson, AcceptsOneWholeValueAndNothingElse)
{
    struct Case {
        // A std::string keeps the bytes after an embedded NUL, which the rows with trailing junk
        // depend on.
        std::string text;
        bool accepted;
    } cases[] = {
        { " \t\r\n{\"a\":[1,2]} \n", true },
        { "\"caf\xC3\xA9\"", true },
        { "", false },
        { "   ", false },
        { "1 2", false },
        { "{} x", false },
        { "[1,]", false },
        { "{\"a\":1,}", false },
        { "// note\n1", false },
        { "'x'", false },
        { "\"bad \xC3\"", false },
        { "NaN", false },
        { "1e400", false },
        { "\"a\0b\""s, false },
        // The parser takes a NUL for the end of the input and skips a byte order mark.
        { "{\"a\":1}\0junk"s, false },
        { "1\0"s, false },
        { "\xEF\xBB\xBF{}", false },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(orr::decode_lossy(c.text));
        auto parsed = orr::parse_json(c.text);
        EXPECT_EQ(parsed.is_ok(), c.accepted);
        if (parsed.is_error()) {
            EXPECT_FALSE(parsed.error().message().empty());
            // The library's exception texts start with this prefix, which must be removed before a
            // message reaches the caller.
            EXPECT_FALSE(parsed.error().message().starts_with("[json.exception"));
            // A message may quote the refused input, so invalid bytes from there have to be
            // replaced in it as well.
            EXPECT_TRUE(orr::is_valid_utf8(parsed.error().message()));
        }
    }
}

TEST(ParseJson, MessagesNameWhatWasRefusedAndAreValidUtf8)
{
    struct Case {
        std::string text;
        // Positions count from 1: `{"a":1}` takes seven bytes, so the NUL after it is byte 8. In
        // the last row the quoted FF byte appears as the replacement character EF BF BD.
        std::string message;
    } cases[] = {
        { "\xEF\xBB\xBF{}", "parse error at byte 1: a byte order mark is not JSON" },
        { "{\"a\":1}\0junk"s, "parse error at byte 8: a NUL byte is not JSON" },
        { "[[1]]", "recursion limit exceeded" },
        { "\"\xFF\"",
            "parse error at line 1, column 2: syntax error while parsing value - invalid string: ill-formed UTF-8 "
            "byte; last read: '\"\xEF\xBF\xBD'" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(orr::decode_lossy(c.text));
        // The limit of 1 is there for the `[[1]]` row; the other texts do not go deeper than one
        // level.
        auto parsed = orr::parse_json(c.text, { .max_depth = 1 });
        ASSERT_TRUE(parsed.is_error());
        EXPECT_EQ(parsed.error().message(), c.message);
    }
}

TEST(ParseOrderedJson, KeepsMembersInTheOrderRead)
{
    auto parsed = orr::parse_ordered_json(R"({"b":1,"a":{"z":0,"y":1},"c":2})");
    ASSERT_TRUE(parsed.is_ok());
    EXPECT_EQ(orr::dump_json(parsed.value().value), R"({"b":1,"a":{"z":0,"y":1},"c":2})");
    // The same text read by parse_json comes out sorted at both levels, which shows that the order
    // above is owed to the ordered type.
    auto sorted = orr::parse_json(R"({"b":1,"a":{"z":0,"y":1},"c":2})");
    EXPECT_EQ(orr::dump_json(sorted.value().value), R"({"a":{"y":1,"z":0},"b":1,"c":2})");
}

} // namespace
