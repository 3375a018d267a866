// The scanners against the rules written as PCRE2 patterns, on random short texts over an
// alphabet chosen to hit every boundary, folding and run-length edge. PCRE2 backtracks, which is
// why it is only an oracle here; on short texts that costs nothing.
#include "pcre2_oracle.h"

#include "orrivale-sync/redact/redact.h"

#include "secret_fixtures.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

using namespace orrivale_sync::redact;
using namespace redact_test;
using redact_oracle::oracle_redact;

namespace {

const std::vector<std::string>& hostile_alphabet()
{
    static const std::vector<std::string> alphabet = [] {
        std::vector<std::string> a;
        for (const char* s : { "a", "Z", "k", "K", "s", "S", "x", "7", "0", "-", "_", ".", ":", "=", "\"", "'", " ",
                 "\n", "\t", "/", "+" })
            a.emplace_back(s);
        a.emplace_back(std::string(1, '\0'));
        for (const char* s :
            { "\xC2\xA0", "\xC3\xA9", "\xCC\x81", "\xE2\x80\x8D", "\xE2\x92\xB6", "\xC2\xB2", "\xE2\x80\xBF",
                "\xE2\x84\xAA", "\xC5\xBF", "\xE3\x80\x80", "\xF0\x9F\x98\x80", "\xF0\x90\x90\x80", "\xD9\xA3" })
            a.emplace_back(s);
        for (const std::string& s : { std::string("sk-"), std::string("pk-"), std::string("gh") + "p_",
                 std::string("github") + "_pat_", std::string("xo") + "xb-", std::string("AK") + "IA",
                 std::string("ey") + "J", std::string("Bearer"), std::string("bearer "), std::string("token"),
                 std::string("pass") + "word", std::string("api_key"), std::string("SECRET"), pem_begin(),
                 pem_begin(""), pem_end(), pem_end("EC "), std::string("-----BEGIN "), std::string("-----END "),
                 std::string("PRIVATE KEY-----"), mixed(10), upper_digits(8), letters(9),
                 std::string("Ab1Cd2Ef3Gh4Ij5Kl6Mn7"), std::string("aaaaaaaaaaaaaaaaaaaa"), std::string("[redacted]") })
            a.push_back(s);
        return a;
    }();
    return alphabet;
}

} // namespace

TEST(RedactOracle, ScannersAgreeWithThePatternsOnRandomTexts)
{
    const auto& alphabet = hostile_alphabet();
    std::mt19937 rng(4108);
    int mismatches = 0;
    int changed = 0;
    for (int round = 0; round < 20000 && mismatches < 5; ++round) {
        std::string text;
        int count = 1 + static_cast<int>(rng() % 24);
        for (int i = 0; i < count; ++i)
            text += alphabet[rng() % alphabet.size()];
        std::string expected = oracle_redact(text);
        std::string actual = redact_text(text);
        changed += expected != text;
        if (actual != expected) {
            ++mismatches;
            ADD_FAILURE() << "input:    [" << text << "]\nexpected: [" << expected << "]\nactual:   [" << actual << "]";
        }
    }
    // A comparison on texts that no rule touches would prove nothing.
    EXPECT_GT(changed, 5000);
}

// Texts of a few hundred bytes and more are looked at another way before the rules run (which
// rules can match at all), so the comparison covers them too.
TEST(RedactOracle, ScannersAgreeWithThePatternsOnLongerRandomTexts)
{
    const auto& alphabet = hostile_alphabet();
    std::mt19937 rng(4109);
    int mismatches = 0;
    int long_texts = 0;
    for (int round = 0; round < 3000 && mismatches < 5; ++round) {
        std::string text;
        int count = 40 + static_cast<int>(rng() % 200);
        for (int i = 0; i < count; ++i)
            text += alphabet[rng() % alphabet.size()];
        long_texts += text.size() >= 256;
        std::string expected = oracle_redact(text);
        std::string actual = redact_text(text);
        if (actual != expected) {
            ++mismatches;
            ADD_FAILURE() << "input:    [" << text << "]\nexpected: [" << expected << "]\nactual:   [" << actual << "]";
        }
    }
    EXPECT_GT(long_texts, 2000);
}

TEST(RedactOracle, PatternsAgreeOnTheHandWrittenEdges)
{
    // The oracle itself must honour the edges the scanners were built for, or the random
    // comparison proves nothing.
    const std::vector<std::pair<std::string, std::string>> cases = {
        { "\xC3\xA9---" + mixed(40) + "--- x", "\xC3\xA9[redacted]--- x" },
        { "pa\xC5\xBF\xC5\xBFword=abcdefgh", "pa\xC5\xBF\xC5\xBFword=[redacted]" },
        { "Bearer\xC2\xA0" + letters(20), "[redacted]" },
        { "x\xE2\x80\x8D" + api_key("sk"), "x\xE2\x80\x8D" + api_key("sk") },
        { "\xC2\xB2" + api_key("sk"), "\xC2\xB2[redacted]" },
    };
    for (const auto& [input, expected] : cases) {
        SCOPED_TRACE(input);
        EXPECT_EQ(oracle_redact(input), expected);
        EXPECT_EQ(redact_text(input), expected);
    }
}
