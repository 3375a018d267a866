// The scanners against the rules written as PCRE2 patterns, on random short texts over an
// alphabet chosen to hit every boundary, folding and run-length edge. PCRE2 backtracks, which is
// why it is only an oracle here; on short texts that costs nothing.
#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include "orrivale-sync/src/redact/redact.h"

#include "secret_fixtures.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

using namespace orrivale_sync::redact;
using namespace redact_test;

namespace {

const std::string W = "[\\p{Alpha}\\p{M}\\p{Nd}\\p{Pc}\\p{Join_C}]";
const std::string NOT_AFTER_WORD = "(?<!" + W + ")";
const std::string NOT_BEFORE_WORD = "(?!" + W + ")";
const std::string BOUNDARY = "(?:(?<=" + W + ")(?!" + W + ")|(?<!" + W + ")(?=" + W + "))";
const std::string SPACE = "[\\p{White_Space}]";

class Oracle {
public:
    using Replace = std::function<std::string(const std::vector<std::string>& groups)>;

    Oracle(const std::string& pattern, Replace replace) : m_replace(std::move(replace)) {
        int error = 0;
        PCRE2_SIZE offset = 0;
        m_code = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(pattern.c_str()), pattern.size(), PCRE2_UTF, &error, &offset, nullptr);
        if (!m_code) {
            PCRE2_UCHAR message[256];
            pcre2_get_error_message(error, message, sizeof message);
            ADD_FAILURE() << "pattern does not compile: " << message << " at " << offset << " in " << pattern;
        }
    }
    ~Oracle() { pcre2_code_free(m_code); }

    std::string apply(const std::string& text) const {
        if (!m_code)
            return text;
        std::unique_ptr<pcre2_match_data, decltype(&pcre2_match_data_free)> data(
            pcre2_match_data_create_from_pattern(m_code, nullptr), pcre2_match_data_free);
        std::string out;
        size_t pos = 0;
        size_t copied = 0;
        while (pos <= text.size()) {
            int rc = pcre2_match(m_code, reinterpret_cast<PCRE2_SPTR>(text.data()), text.size(), pos, 0, data.get(), nullptr);
            if (rc < 0)
                break;
            PCRE2_SIZE* ov = pcre2_get_ovector_pointer(data.get());
            std::vector<std::string> groups;
            for (int g = 0; g < rc; ++g)
                groups.push_back(ov[2 * g] == PCRE2_UNSET ? "" : text.substr(ov[2 * g], ov[2 * g + 1] - ov[2 * g]));
            out += text.substr(copied, ov[0] - copied);
            out += m_replace(groups);
            copied = ov[1];
            pos = ov[1] > ov[0] ? ov[1] : ov[1] + 1;
        }
        out += text.substr(copied);
        return out;
    }

private:
    pcre2_code* m_code = nullptr;
    Replace m_replace;
};

std::string redacted(const std::vector<std::string>&) { return "[redacted]"; }

std::string long_blob(const std::vector<std::string>& groups) {
    const std::string& m = groups[0];
    bool digit = false, lower = false, upper = false;
    for (char c : m) {
        digit |= c >= '0' && c <= '9';
        lower |= c >= 'a' && c <= 'z';
        upper |= c >= 'A' && c <= 'Z';
    }
    return digit && lower && upper ? "[redacted]" : m;
}

const std::vector<std::unique_ptr<Oracle>>& oracles() {
    static const auto list = [] {
        std::vector<std::unique_ptr<Oracle>> rules;
        auto add = [&](const std::string& pattern, Oracle::Replace replace) {
            rules.push_back(std::make_unique<Oracle>(pattern, std::move(replace)));
        };
        add(NOT_AFTER_WORD + "(?:sk|rk|pk)-[A-Za-z0-9_-]{16,}", redacted);
        add(NOT_AFTER_WORD + "gh[pousr]_[A-Za-z0-9]{20,}", redacted);
        add(NOT_AFTER_WORD + "github_pat_[A-Za-z0-9_]{20,}", redacted);
        add(NOT_AFTER_WORD + "xox[baprs]-[A-Za-z0-9-]{10,}", redacted);
        add(NOT_AFTER_WORD + "AKIA[0-9A-Z]{16}" + NOT_BEFORE_WORD, redacted);
        add(NOT_AFTER_WORD + "eyJ[A-Za-z0-9_-]{10,}\\.[A-Za-z0-9_-]{10,}\\.[A-Za-z0-9_-]{5,}", redacted);
        add("(?s)-----BEGIN [A-Z ]*PRIVATE KEY-----.*?-----END [A-Z ]*PRIVATE KEY-----", redacted);
        add("(?i)" + NOT_AFTER_WORD + "bearer" + SPACE + "+[A-Za-z0-9._-]{20,}", redacted);
        add(BOUNDARY + "[A-Za-z0-9_-]{40,}" + BOUNDARY, long_blob);
        add("(?i)" + NOT_AFTER_WORD + "([A-Za-z0-9_]*(?:api_?key|secret|token|password|passwd|credential)s?[A-Za-z0-9_]*)("
                + SPACE + "*[:=]" + SPACE + "*)[\"']?[^\\p{White_Space}\"']{8,}",
            [](const std::vector<std::string>& g) { return g[1] + g[2] + "[redacted]"; });
        return rules;
    }();
    return list;
}

std::string oracle_redact(std::string text) {
    std::string no_nul;
    for (char c : text) {
        if (c != '\0')
            no_nul.push_back(c);
    }
    for (const auto& rule : oracles())
        no_nul = rule->apply(no_nul);
    return no_nul;
}

const std::vector<std::string>& hostile_alphabet() {
    static const std::vector<std::string> alphabet = [] {
        std::vector<std::string> a;
        for (const char* s : {"a", "Z", "k", "K", "s", "S", "x", "7", "0", "-", "_", ".", ":", "=", "\"", "'", " ",
                 "\n", "\t", "/", "+"})
            a.emplace_back(s);
        a.emplace_back(std::string(1, '\0'));
        for (const char* s : {"\xC2\xA0", "\xC3\xA9", "\xCC\x81", "\xE2\x80\x8D", "\xE2\x92\xB6", "\xC2\xB2",
                 "\xE2\x80\xBF", "\xE2\x84\xAA", "\xC5\xBF", "\xE3\x80\x80"})
            a.emplace_back(s);
        for (const std::string& s : {std::string("sk-"), std::string("pk-"), std::string("gh") + "p_",
                 std::string("github") + "_pat_", std::string("xo") + "xb-", std::string("AK") + "IA", std::string("ey") + "J",
                 std::string("Bearer"), std::string("bearer "), std::string("token"), std::string("pass") + "word",
                 std::string("api_key"), std::string("SECRET"), pem_begin(), pem_begin(""), pem_end(), pem_end("EC "),
                 std::string("-----BEGIN "), std::string("-----END "), std::string("PRIVATE KEY-----"), mixed(10),
                 upper_digits(8), letters(9), std::string("Ab1Cd2Ef3Gh4Ij5Kl6Mn7"), std::string("aaaaaaaaaaaaaaaaaaaa"),
                 std::string("[redacted]")})
            a.push_back(s);
        return a;
    }();
    return alphabet;
}

} // namespace

TEST(RedactOracle, ScannersAgreeWithThePatternsOnRandomTexts) {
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

TEST(RedactOracle, PatternsAgreeOnTheHandWrittenEdges) {
    // The oracle itself must honour the edges the scanners were built for, or the random
    // comparison proves nothing.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"\xC3\xA9---" + mixed(40) + "--- x", "\xC3\xA9[redacted]--- x"},
        {"pa\xC5\xBF\xC5\xBFword=abcdefgh", "pa\xC5\xBF\xC5\xBFword=[redacted]"},
        {"Bearer\xC2\xA0" + letters(20), "[redacted]"},
        {"x\xE2\x80\x8D" + api_key("sk"), "x\xE2\x80\x8D" + api_key("sk")},
        {"\xC2\xB2" + api_key("sk"), "\xC2\xB2[redacted]"},
    };
    for (const auto& [input, expected] : cases) {
        SCOPED_TRACE(input);
        EXPECT_EQ(oracle_redact(input), expected);
        EXPECT_EQ(redact_text(input), expected);
    }
}
