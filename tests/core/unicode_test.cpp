/*
 * Feeds literal byte strings to the UTF-8 helpers and compares the result with a written-out
 * answer, for lossy decoding, counting, cutting, trimming and encoding. The helpers are also held
 * against each other: decoded text has to validate, and raw and decoded text have to give the same
 * count, so an ill-formed subpart is one unit to the counter as well as to the decoder. The
 * closing test takes decode_lossy as the reference for is_valid_utf8 over a generated set of
 * sequences. The tests share constants but no changing state, so their order does not matter.
 */
#include "core/unicode.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

namespace {

using namespace std::string_literals;

// U+FFFD in UTF-8: its bits split into 1111, 111111 and 111101, which gives EF, BF and BD.
const std::string fffd = "\xEF\xBF\xBD";

std::string repeat(const std::string& text, int times)
{
    std::string out;
    for (int i = 0; i < times; ++i)
        out += text;
    return out;
}

struct LossyCase {
    const char* name;
    std::string input;
    std::string expected;
};

// The s suffix keeps a literal's full length, so "a\0b"s has three bytes where a conversion from
// const char* would stop after the first. In the first row F1 80 80, E1 80 and C2 are each cut
// short by the byte that follows, hence three replacements between a and b. ED A0 80 also gives
// three: A0 may not follow ED, so ED stands alone and the other two bytes are strays.
const LossyCase lossy_cases[] = {
    { "mixed truncations and stray continuations", "\x61\xF1\x80\x80\xE1\x80\xC2\x62\x80\x63\x80\xBF\x64"s,
        "a" + fffd + fffd + fffd + "b" + fffd + "c" + fffd + fffd + "d" },
    { "encoded surrogate", "\xED\xA0\x80"s, repeat(fffd, 3) },
    { "overlong NUL", "\xC0\x80"s, repeat(fffd, 2) },
    { "truncated four-byte sequence", "\xF0\x9F\x98"s, fffd },
    { "overlong three-byte lead", "\xE0\x80\x80"s, repeat(fffd, 3) },
    { "above U+10FFFF", "\xF4\x90\x80\x80"s, repeat(fffd, 4) },
    { "bytes that never start a sequence", "\xF5\xFF\xFE"s, repeat(fffd, 3) },
    { "truncation at the end after text", "ok\xE2\x82"s, "ok" + fffd },
    { "valid text passes unchanged", "caf\xC3\xA9 \xF0\x9F\x98\x80 \xE2\x82\xAC"s,
        "caf\xC3\xA9 \xF0\x9F\x98\x80 \xE2\x82\xAC"s },
    { "NUL is a valid scalar", "a\0b"s, "a\0b"s },
    { "empty", ""s, ""s },
};

TEST(DecodeLossy, ReplacesEachMaximalSubpartWithOneReplacementCharacter)
{
    for (const auto& c : lossy_cases) {
        SCOPED_TRACE(c.name);
        std::string decoded = orr::decode_lossy(c.input);
        EXPECT_EQ(decoded, c.expected);
        EXPECT_TRUE(orr::is_valid_utf8(decoded));
        // Decoding leaves well-formed text alone and alters anything else, so a row whose two
        // columns are equal is a row whose input must validate.
        EXPECT_EQ(orr::is_valid_utf8(c.input), c.input == c.expected);
        // A count on the raw bytes must agree with the count on the decoded text.
        EXPECT_EQ(orr::count_scalars(c.input), orr::count_scalars(decoded));
    }
}

TEST(CountScalars, CountsScalarValuesNotBytes)
{
    // Ill-formed text has a count too: in the last row a, F1 80 80, E1 80, C2 and b make 5.
    struct Case {
        std::string text;
        std::size_t scalars;
    } cases[] = {
        { "", 0 },
        { "abc", 3 },
        { "\xC5\xBF", 1 }, // ſ, two bytes
        { "\xE2\x84\xAA", 1 }, // Kelvin sign, three bytes
        { "\xF0\x9F\x98\x80x", 2 }, // emoji + x
        { "e\xCC\x81", 2 }, // e + combining acute: two scalars
        { "\x61\xF1\x80\x80\xE1\x80\xC2\x62", 5 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(orr::count_scalars(c.text), c.scalars);
    }
}

TEST(TakeScalars, CutsOnlyBetweenWholeSequences)
{
    // Some literals are split before an a because a hex escape takes in every hex digit after it:
    // \x80a would be read as one escape, not as the byte 80 and a letter.
    struct Case {
        std::string text;
        std::size_t count;
        std::string expected;
    } cases[] = {
        { "h\xC3\xA9llo", 2, "h\xC3\xA9" },
        { "\xF0\x9F\x98\x80"
          "a",
            1, "\xF0\x9F\x98\x80" },
        { "a\xF0\x9F\x98\x80", 1, "a" },
        { "abc", 0, "" },
        { "abc", 10, "abc" },
        { "", 3, "" },
        // An ill-formed subpart is one unit: it is kept or dropped whole.
        { "\xF0\x9F\x98"
          "a",
            1, "\xF0\x9F\x98" },
        { "x\xE1\x80\xC2y", 2, "x\xE1\x80" },
        { "x\xE1\x80\xC2y", 3, "x\xE1\x80\xC2" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text + " / " + std::to_string(c.count));
        EXPECT_EQ(orr::take_scalars(c.text, c.count), c.expected);
    }
}

TEST(TakeScalars, EveryPrefixOfValidTextStaysValid)
{
    const std::string text = "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80z\xE4\xB8\xAD";
    std::size_t total = orr::count_scalars(text);
    ASSERT_EQ(total, 6u);
    std::size_t previous = 0;
    // Runs one past the total, so n = 7 asks for more than the six scalars there are and must
    // return the whole text.
    for (std::size_t n = 0; n <= total + 1; ++n) {
        std::string_view cut = orr::take_scalars(text, n);
        SCOPED_TRACE(n);
        EXPECT_TRUE(orr::is_valid_utf8(cut));
        EXPECT_EQ(orr::count_scalars(cut), std::min(n, total));
        // Equal sizes are allowed because n = 7 gives the same cut as n = 6.
        EXPECT_GE(cut.size(), previous);
        previous = cut.size();
    }
}

TEST(TrimWhiteSpace, StripsUnicodeWhiteSpaceOnly)
{
    struct Case {
        const char* name;
        std::string text;
        std::string expected;
    } cases[] = {
        { "ASCII blanks and controls", " \t\n\r\v\f a b \n", "a b" },
        { "no-break and ideographic spaces", "\xC2\xA0x\xE3\x80\x80", "x" },
        { "next line and paragraph separator", "\xC2\x85x\xE2\x80\xA9", "x" },
        { "narrow no-break and medium math space", "\xE2\x80\xAFx\xE2\x81\x9F", "x" },
        { "zero width space is not white space", "\xE2\x80\x8Bx", "\xE2\x80\x8Bx" },
        { "Mongolian vowel separator is not white space", "\xE1\xA0\x8Ex", "\xE1\xA0\x8Ex" },
        { "inner white space stays",
            "a\xE2\x80\x83"
            "b",
            "a\xE2\x80\x83"
            "b" },
        { "only white space", " \xE1\x9A\x80\t", "" },
        { "ill-formed bytes are not white space", " \xC2 ", "\xC2" },
        { "empty", "", "" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(orr::trim_white_space(c.text), c.expected);
    }
    // The one-sided forms must leave the blanks at the other end alone.
    EXPECT_EQ(orr::trim_white_space_start("  a  "), "a  ");
    EXPECT_EQ(orr::trim_white_space_end("  a  "), "  a");
}

TEST(TrimWhiteSpace, PropertyHoldsExactlyTwentyFiveCodePoints)
{
    // The total catches a code point too many or too few but not one swapped for another; the
    // named rows of the test above pin down particular ones.
    std::size_t count = 0;
    for (char32_t c = 0; c <= 0x10FFFF; ++c)
        count += orr::is_white_space(c) ? 1 : 0;
    EXPECT_EQ(count, 25u);
}

TEST(AppendUtf8, EncodesScalarsAndReplacesNonScalars)
{
    // The last three rows sit at the limits: 10FFFF is the highest scalar, D800 is a surrogate and
    // 110000 is one past the end, so the latter two come out as the replacement character.
    struct Case {
        char32_t code_point;
        std::string expected;
    } cases[] = {
        { U'A', "A" },
        { 0xE9, "\xC3\xA9" },
        { 0x20AC, "\xE2\x82\xAC" },
        { 0x1F600, "\xF0\x9F\x98\x80" },
        { 0x10FFFF, "\xF4\x8F\xBF\xBF" },
        { 0xD800, fffd },
        { 0x110000, fffd },
    };
    for (const auto& c : cases) {
        std::string out;
        orr::append_utf8(out, c.code_point);
        EXPECT_EQ(out, c.expected) << std::hex << static_cast<unsigned>(c.code_point);
    }
}

} // namespace

// The validator answers exactly what the lossy decoder does (valid when decoding changes
// nothing) for every two-byte sequence and every three- and four-byte one whose later bytes sit
// at the edges of the continuation range, each at every offset of an ASCII run, so that the
// block-wise ASCII skip meets it at every alignment.
TEST(ValidUtf8, AgreesWithTheLossyDecoderOnEverySequenceAtEveryAlignment)
{
    // 7F and 80, and BF and C0, lie on either side of the two ends of the continuation range 80 to
    // BF, so a bound that is off by one shows up.
    const unsigned char edges[] = { 0x00, 0x7F, 0x80, 0x8F, 0x90, 0x9F, 0xA0, 0xBF, 0xC0, 0xFF };
    std::vector<std::string> sequences;
    // Makes 65536 pairs, 81920 triples and 163840 quadruples. With six offsets and two endings
    // each, that is over 3.7 million texts, which is why the loop below limits what it prints.
    for (unsigned a = 0; a < 256; ++a) {
        for (unsigned b = 0; b < 256; ++b) {
            sequences.push_back({ char(a), char(b) });
            // A lead byte below E0 takes at most one continuation byte, so a third byte would add
            // nothing here.
            if (a >= 0xE0)
                for (unsigned char c : edges) {
                    sequences.push_back({ char(a), char(b), char(c) });
                    if (a >= 0xF0)
                        for (unsigned char d : { 0x7F, 0x80, 0xBF, 0xC0 })
                            sequences.push_back({ char(a), char(b), char(c), char(d) });
                }
        }
    }
    size_t mismatches = 0;
    for (const auto& sequence : sequences) {
        for (size_t offset : { 0, 1, 7, 8, 9, 17 }) {
            // The 16 letters after the sequence are enough to hold a full aligned block of eight
            // bytes wherever the sequence ends.
            std::string text = std::string(offset, 'a') + sequence + std::string(16, 'z');
            std::string cut = std::string(offset, 'a') + sequence; // the sequence ends the text
            for (const std::string& t : { text, cut }) {
                // The counter goes up only on a disagreement, as && stops before it otherwise. The
                // first five are printed, and the check after the loops reports the full number.
                if (orr::is_valid_utf8(t) != (orr::decode_lossy(t) == t) && ++mismatches <= 5)
                    ADD_FAILURE() << "disagrees on " << testing::PrintToString(t);
            }
        }
    }
    EXPECT_EQ(mismatches, 0u);
}
