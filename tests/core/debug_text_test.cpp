/*
 * Pins the exact text of three formatting helpers and one cutting helper. debug_form() quotes and
 * escapes a string, debug_option() wraps that form for optional values, float_text() prints a
 * double, and take_scalars() shortens UTF-8 by counting code points.
 */
#include "core/debug_text.h"
#include "core/unicode.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace orr;

TEST(DebugForm, QuotesAndEscapesLikeTheLogReaderExpects)
{
    struct Case {
        std::string text;
        const char* expected;
    };
    // Control and invisible characters become lowercase hex without leading zeros, while printable
    // text such as accented letters and emoji passes through. An invalid byte turns into U+FFFD.
    // The NUL case passes its length of 8, since the literal would otherwise end at "nul".
    const Case cases[] = {
        { "", R"("")" },
        { "plain text", R"("plain text")" },
        { "say \"hi\"", R"("say \"hi\"")" },
        { "C:\\path", R"("C:\\path")" },
        { "a\tb\rc\nd", R"("a\tb\rc\nd")" },
        { std::string("nul\0here", 8), R"("nul\u{0}here")" },
        { "esc\x1b[0m", R"("esc\u{1b}[0m")" },
        { "del\x7f", R"("del\u{7f}")" },
        { "zero\u200bwidth", R"("zero\u{200b}width")" }, // Cf
        { "line\u2028sep", R"("line\u{2028}sep")" }, // Zl
        { "private\ue000use", R"("private\u{e000}use")" }, // Co
        { "caf\u00e9 \u65e5\u672c \U0001F600", "\"caf\u00e9 \u65e5\u672c \U0001F600\"" },
        { "bad \xff byte", "\"bad \uFFFD byte\"" },
        { "single 'quote'", R"("single 'quote'")" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.expected);
        EXPECT_EQ(debug_form(c.text), c.expected);
    }
}

TEST(DebugForm, OptionalTexts)
{
    EXPECT_EQ(debug_option(std::optional<std::string>()), "None");
    // An empty text keeps its quotes inside Some, so it cannot be confused with an absent one.
    EXPECT_EQ(debug_option(std::optional<std::string>("")), "Some(\"\")");
    EXPECT_EQ(debug_option(std::optional<std::string>("a\"b")), "Some(\"a\\\"b\")");
}

TEST(FloatText, ShortestFixedFormWithoutTrailingZero)
{
    struct Case {
        double value;
        const char* expected;
    };
    // The digits are the fewest that read back as the same double, so 0.1 stays "0.1". Large
    // values are written out in full, without an exponent.
    const Case cases[] = {
        { 1440.0, "1440" },
        { 1512.5, "1512.5" },
        { 100.5, "100.5" },
        { -0.25, "-0.25" },
        { 0.0, "0" },
        { 0.1, "0.1" },
        { 1e21, "1000000000000000000000" },
        { 1.0 / 3.0, "0.3333333333333333" },
        { -1920.0, "-1920" },
        { std::numeric_limits<double>::quiet_NaN(), "NaN" },
        { std::numeric_limits<double>::infinity(), "inf" },
        { -std::numeric_limits<double>::infinity(), "-inf" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.expected);
        EXPECT_EQ(float_text(c.value), c.expected);
    }
}

TEST(ScalarTruncation, CutsNeverSplitASequence)
{
    struct Case {
        std::string text;
        size_t count;
        std::string expected;
    };
    // The count is in code points, not bytes: taking 2 from three Japanese characters keeps 6 of 9
    // bytes. A count beyond the end returns the whole text.
    const Case cases[] = {
        { "hello", 3, "hel" },
        { "hello", 80, "hello" },
        { "\u00e9t\u00e9", 1, "\u00e9" },
        { "\u65e5\u672c\u8a9e", 2, "\u65e5\u672c" },
        { "a\U0001F600b", 2, "a\U0001F600" },
        { "e\u0301x", 1, "e" }, // a combining mark is its own scalar
        { "", 5, "" },
        { "ab", 0, "" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(std::string(take_scalars(c.text, c.count)), c.expected);
        EXPECT_TRUE(is_valid_utf8(take_scalars(c.text, c.count)));
    }
}
