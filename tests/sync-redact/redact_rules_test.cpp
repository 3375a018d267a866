/*
 * Checks redact_text() and truncate_chars() against tables of inputs with their exact expected
 * outputs. Most tables go through check_cases(), which holds each row against both the scanners
 * and the pattern oracle, so a row passes only if the two agree. The tests on ill-formed UTF-8 and
 * on repeated redaction call redact_text() alone, and truncation has a table of its own.
 * Token-shaped inputs come from the fixture helpers, whose lengths are chosen around the minimum
 * runs of the rules.
 */
#include "orrivale-sync/redact/redact.h"

#include "pcre2_oracle.h"
#include "secret_fixtures.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

using namespace orrivale_sync::redact;
using namespace redact_test;

namespace {

struct Case {
    std::string name;
    std::string input;
    std::string expected;
};

void check_cases(const std::vector<Case>& cases)
{
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(redact_text(c.input), c.expected);
        // The table itself must say what the rules as patterns say.
        EXPECT_EQ(redact_oracle::oracle_redact(c.input), c.expected);
    }
}

const std::string R = "[redacted]";

// Characters that are word characters for the boundary rule although they are not ASCII.
const std::string kEAcute = "\xC3\xA9"; // é, a letter
const std::string kCombiningAcute = "\xCC\x81"; // U+0301, a mark
const std::string kZwj = "\xE2\x80\x8D"; // U+200D, a join control
const std::string kCircledA = "\xE2\x92\xB6"; // Ⓐ, So but Other_Alphabetic
const std::string kUndertie = "\xE2\x80\xBF"; // ‿, connector punctuation
// Characters that are not.
const std::string kSuperscriptTwo = "\xC2\xB2"; // ², No
// White space but no word character: it can separate Bearer from its token, and a token may start
// right after it.
const std::string kNbsp = "\xC2\xA0";
// This and the Kelvin sign are letters, so they count as word characters too; they are here
// because case-insensitive rules must accept them as s and k.
const std::string kLongS = "\xC5\xBF"; // ſ folds to s
const std::string kKelvin = "\xE2\x84\xAA"; // K folds to k

} // namespace

TEST(RedactRules, TokenRulesMatchTheirPrefixesAndMinimumRuns)
{
    // Strings holding NUL need an explicit length, or the constructor would stop at the first one.
    // In the task- row the sk- follows a letter and the whole is only 25 characters, too short for
    // the long-blob rule. The two glued AWS ids do reach 40 characters, but they hold no
    // lower-case letter, so that rule leaves them as well.
    check_cases({
        { "empty", "", "" },
        { "only NUL characters", std::string("\0\0\0", 3), "" },
        { "NUL removed between words", std::string("a\0b", 3), "ab" },
        { "secret API key", "key " + api_key("sk") + " end", "key " + R + " end" },
        { "restricted API key", api_key("rk"), R },
        { "publishable API key", api_key("pk"), R },
        { "API key with 15 characters stays", "sk-" + mixed(15), "sk-" + mixed(15) },
        { "API key glued to a word stays", "task-" + mixed(20), "task-" + mixed(20) },
        { "GitHub classic token", "x " + github_classic(), "x " + R },
        { "GitHub token with 19 characters stays", std::string("gh") + "o_" + mixed(19),
            std::string("gh") + "o_" + mixed(19) },
        { "GitHub token with an unknown kind letter", std::string("gh") + "x_" + mixed(25),
            std::string("gh") + "x_" + mixed(25) },
        { "GitHub fine-grained token", github_fine_grained() + ".", R + "." },
        { "Slack bot token", "(" + slack_bot() + ")", "(" + R + ")" },
        { "Slack token with 9 characters stays", std::string("xo") + "xp-" + "123456789",
            std::string("xo") + "xp-123456789" },
        { "AWS key id", "id=" + aws_key_id() + ";", "id=" + R + ";" },
        { "AWS key id followed by a letter stays", aws_key_id() + "Q", aws_key_id() + "Q" },
        { "two AWS key ids glued together stay", aws_key_id() + aws_key_id(), aws_key_id() + aws_key_id() },
        { "JWT", "tok " + jwt() + " x", "tok " + R + " x" },
        { "JWT with a short last part stays", std::string("ey") + "J" + letters(12) + "." + letters(12) + ".abcd",
            std::string("ey") + "J" + letters(12) + "." + letters(12) + ".abcd" },
        { "image reference", "orrivale-trace-image://" + std::string(64, 'a') + "0f",
            "orrivale-trace-image://" + std::string(64, 'a') + "0f" },
    });
}

TEST(RedactRules, PrivateKeyBlocksTakeTheShortestBody)
{
    std::string block1 = pem_begin() + "\nMIIB\nabc\n" + pem_end();
    // The labels differ on purpose: an empty one at the start and EC at the end still make one
    // block, since the rule does not compare them.
    std::string block2 = pem_begin("") + "\nxyz\n" + pem_end("EC ");
    // A search for the longest body would swallow "middle" between the two blocks. In the last row
    // END PUBLIC KEY does not fit the end pattern, so the body runs on to the next end line.
    check_cases({
        { "one block", "a\n" + block1 + "\nb", "a\n" + R + "\nb" },
        { "two blocks keep the text between them", block1 + "\nmiddle\n" + block2, R + "\nmiddle\n" + R },
        { "begin without end stays", pem_begin() + "\nshort\n", pem_begin() + "\nshort\n" },
        { "label not ending in the key words stays", "-----BEGIN CERTIFICATE-----\nx\n-----END CERTIFICATE-----",
            "-----BEGIN CERTIFICATE-----\nx\n-----END CERTIFICATE-----" },
        { "lower-case label stays",
            "-----BEGIN rsa PRIVATE"
            " KEY-----\nx\n"
                + pem_end(),
            "-----BEGIN rsa PRIVATE"
            " KEY-----\nx\n"
                + pem_end() },
        { "an invalid end boundary is skipped for the next one",
            pem_begin() + "\nx\n-----END PUBLIC KEY-----\ny\n" + pem_end() + "!", R + "!" },
    });
}

TEST(RedactRules, BearerCredentials)
{
    // The minimum of 20 counts characters, not bytes. 19 letters and a long s are 20 characters
    // and go; 18 letters and a long s are 19 characters and stay, although they take 20 bytes.
    check_cases({
        { "header with 25 letters", "Authorization: Bearer " + letters(25), "Authorization: " + R },
        { "header with 19 letters stays", "Authorization: Bearer " + letters(19),
            "Authorization: Bearer " + letters(19) },
        { "token of an earlier rule leaves the word", "Bearer " + github_classic(), "Bearer " + R },
        { "any case, line breaks as whitespace", "BEARER\n\t" + letters(20), R },
        { "no-break space is whitespace", "Bearer" + kNbsp + letters(22), R },
        { "long s counts as one character", "bearer " + letters(19) + kLongS, R },
        { "long s short of 20 characters stays", "bearer " + letters(18) + kLongS, "bearer " + letters(18) + kLongS },
        { "glued to a word stays", "xbearer " + letters(25), "xbearer " + letters(25) },
    });
}

TEST(RedactRules, LongBlobsNeedDigitAndBothCases)
{
    // A match must start and end where a word character meets another kind. At the start of the
    // text a hyphen has no such edge, so the match begins at the first letter; after an accented
    // letter the edge lies before the hyphens, and they are taken too. At the end the run gives
    // back its hyphens until it reaches a letter or digit. In the Base64 row the middle run has 45
    // characters but only lower-case letters, so it stays.
    check_cases({
        { "40 upper-case letters and digits stay", upper_digits(40), upper_digits(40) },
        { "one letter lower-case is redacted", "x " + upper_digits(39) + "q y", "x " + R + " y" },
        { "39 mixed characters stay", mixed(39), mixed(39) },
        { "long generated identifier", "class " + mixed(44) + "Impl", "class " + R },
        { "hyphens at the edges stay outside", "---" + mixed(40) + "--- x", "---" + R + "--- x" },
        { "glued to an accented letter the match starts at the hyphen", kEAcute + "---" + mixed(40) + "--- x",
            kEAcute + R + "--- x" },
        { "glued to a letter on both sides, no boundary at all", kEAcute + mixed(45) + kEAcute,
            kEAcute + mixed(45) + kEAcute },
        { "Base64 is cut at plus and slash", mixed(40) + "+" + letters(45) + "/" + mixed(41),
            R + "+" + letters(45) + "/" + R },
        { "lower-case hexadecimal stays", std::string(64, 'f') + "0123", std::string(64, 'f') + "0123" },
    });
}

TEST(RedactRules, AssignmentsKeepNameAndSeparator)
{
    // The value needs eight characters without white space or quotes: 1234567 is one short, and
    // abc def ghi stops after three. In the JSON row a quote stands between the name and the
    // colon, so no separator follows the name. The placeholder itself has ten characters and
    // matches as a value, but it is replaced by itself.
    check_cases({
        { "quoted password", "password = \"hunter2222\"", "password = " + R + "\"" },
        { "single-quoted secret", "secret:'abcdefgh'", "secret:" + R + "'" },
        { "name containing a word", "max_tokens=12345678", "max_tokens=" + R },
        { "seven-character value stays", "max_tokens=1234567", "max_tokens=1234567" },
        { "hyphenated api-key stays", "api-key=abcdefgh", "api-key=abcdefgh" },
        { "name after a hyphen", "x-secret=abcdefghi", "x-secret=" + R },
        { "api key with an underscore", "MY_API_KEY: abcdefgh", "MY_API_KEY: " + R },
        { "plural credentials", "credentials=abc/def+ghi", "credentials=" + R },
        { "across line breaks", "token\n\n= abcdefgh", "token\n\n= " + R },
        { "quoted JSON key stays", "\"token\": \"abcdefghijk\"", "\"token\": \"abcdefghijk\"" },
        { "long s in the name", "pa" + kLongS + kLongS + "word=abcdefgh", "pa" + kLongS + kLongS + "word=" + R },
        { "Kelvin sign in the name", "api" + kKelvin + "ey=abcdefgh", "api" + kKelvin + "ey=" + R },
        { "name glued to an accented letter stays", kEAcute + "token=abcdefgh", kEAcute + "token=abcdefgh" },
        { "value up to whitespace", "passwd=abc def ghi", "passwd=abc def ghi" },
        { "two assignments", "token=abcdefgh secret=12345678", "token=" + R + " secret=" + R },
        { "earlier redaction is stable", "token=" + R, "token=" + R },
        { "a quote with a short value behind it stays", "token=\"abc\"defghijk", "token=\"abc\"defghijk" },
    });
}

TEST(RedactRules, UnicodeWordBoundaries)
{
    // 27 characters long, below the 40 of the long-blob rule, so in the rows that stay no other
    // rule takes it.
    std::string token = api_key("sk");
    std::vector<Case> cases;
    // What blocks the match is the glue character directly before the token, not the x in front of
    // it.
    for (const auto& [name, glue] : std::vector<std::pair<std::string, std::string>> { { "accented letter", kEAcute },
             { "combining mark", kCombiningAcute }, { "join control", kZwj }, { "other alphabetic symbol", kCircledA },
             { "connector punctuation", kUndertie }, { "four-byte letter", "\xF0\x90\x90\x80" } }) {
        cases.push_back({ "after " + name + " stays", "x" + glue + token, "x" + glue + token });
    }
    cases.push_back({ "after a superscript digit", kSuperscriptTwo + token, kSuperscriptTwo + R });
    cases.push_back({ "after a no-break space", kNbsp + token, kNbsp + R });
    cases.push_back({ "after a four-byte symbol", "\xF0\x9F\x98\x80" + token, "\xF0\x9F\x98\x80" + R });
    cases.push_back({ "AWS id before an accented letter stays", aws_key_id() + kEAcute, aws_key_id() + kEAcute });
    cases.push_back({ "AWS id before a superscript digit", aws_key_id() + kSuperscriptTwo, R + kSuperscriptTwo });
    check_cases(cases);
}

TEST(RedactRules, IllFormedUtf8NeverStopsAScan)
{
    // The oracle is left out because PCRE2 refuses an ill-formed subject in UTF mode and would
    // return it unchanged. Stray bytes stand right before the token, between the two secrets and
    // at the very end; none of them may count as a word character, swallow its neighbour or get
    // lost.
    std::string input = std::string("\xFF\xC3") + api_key("sk") + "\xE2\x82" + " token=abcdefgh \xF0";
    EXPECT_EQ(redact_text(input), std::string("\xFF\xC3") + R + "\xE2\x82" + " token=" + R + " \xF0");
}

TEST(RedactRules, RedactingTwiceChangesNothingMore)
{
    // The placeholder is one of the pieces, so that it also lands next to prefixes, quotes and
    // separators, where a second pass could find a new match.
    const std::vector<std::string> pieces = { "sk-",
        "gh"
        "p_",
        "token", "=", " ", "\n", "\"", "'", "-", "_", ".", "Bearer ",
        "AK"
        "IA",
        "ey"
        "J",
        mixed(12), upper_digits(9), letters(7), "[redacted]", kEAcute, kLongS, kKelvin, kNbsp, pem_begin(), pem_end(),
        ":", "password" };
    // The fixed seed and the plain modulo below give the same inputs on every run and platform, so
    // a failure can be repeated.
    std::mt19937 rng(20261226);
    for (int round = 0; round < 3000; ++round) {
        std::string input;
        int count = 1 + static_cast<int>(rng() % 30);
        for (int i = 0; i < count; ++i)
            input += pieces[rng() % pieces.size()];
        std::string once = redact_text(input);
        SCOPED_TRACE(input);
        ASSERT_EQ(redact_text(once), once);
    }
}

TEST(RedactRules, TruncateCountsScalarValues)
{
    const std::string notice = "\n\n[clipped: file exceeds the sync size cap]";
    ASSERT_EQ(notice.size(), 43u);
    struct TruncateCase {
        std::string name;
        std::string text;
        uint64_t limit;
        std::string expected;
    };
    // The limit covers the kept text only, and the notice comes on top: abcdef with limit 5 gives
    // 48 bytes. Two accented letters and a Kelvin sign are seven bytes but three units, so limit 3
    // keeps them whole and limit 2 keeps four bytes. Empty text does not exceed limit 0 and gets
    // no notice. The literal with the stray bytes is split because \x would otherwise take the
    // letters a and b as further hex digits.
    const std::vector<TruncateCase> cases = {
        { "exactly the limit", "abcde", 5, "abcde" },
        { "one more", "abcdef", 5, "abcde" + notice },
        { "multi-byte characters count once", kEAcute + kEAcute + kKelvin, 3, kEAcute + kEAcute + kKelvin },
        { "never splits a character", kEAcute + kEAcute + kKelvin, 2, kEAcute + kEAcute + notice },
        { "limit zero", "a", 0, notice },
        // Cut where the Unicode text helpers cut: each stray byte of ill-formed text is one unit.
        { "a stray continuation byte counts once",
            "\x80\x80"
            "ab",
            1, "\x80" + notice },
        { "empty text", "", 0, "" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(truncate_chars(c.text, c.limit), c.expected);
    }
}
