// The collector's answer reader follows the one rule of every reader (core/json.h): nothing but
// white space around the value, and messages that are valid UTF-8 whatever the answer held.
#include "core/unicode.h"
#include "orrivale-sync/json/json_reader.h"

#include <gtest/gtest.h>

using namespace std::string_literals;
using orrivale_sync::parse_json_strict;

TEST(AnswerReader, RefusesWhatTheParserWouldLetThrough)
{
    struct Case {
        std::string text;
        std::string message;
    } cases[] = {
        { "{\"detail\":\"x\"}\0junk"s, "parse error at byte 15: a NUL byte is not JSON" },
        { "\xEF\xBB\xBF{}", "parse error at byte 1: a byte order mark is not JSON" },
        { "[[[]]]", "recursion limit exceeded" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(orr::decode_lossy(c.text));
        auto parsed = parse_json_strict(c.text, 2);
        ASSERT_TRUE(parsed.is_error());
        EXPECT_EQ(parsed.error().message(), c.message);
    }
    EXPECT_TRUE(parse_json_strict(" {\"a\":[1,[]]}\r\n", 2).is_error());
    EXPECT_TRUE(parse_json_strict(" {\"a\":[1,{}]}\r\n", 3).is_ok());
}

TEST(AnswerReader, MessagesAreValidUtf8)
{
    for (std::string text : { "{\"detail\":\"\xC3\"}"s, "\xFF"s, "[\"\xED\xA0\x80\"]"s, "{\"a\"\xFE:1}"s }) {
        SCOPED_TRACE(orr::decode_lossy(text));
        auto parsed = parse_json_strict(text, 8);
        ASSERT_TRUE(parsed.is_error());
        EXPECT_TRUE(orr::is_valid_utf8(parsed.error().message())) << orr::decode_lossy(parsed.error().message());
        EXPECT_FALSE(parsed.error().message().starts_with("[json.exception"));
    }
}
