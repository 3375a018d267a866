// The redaction rules written as PCRE2 patterns: an exact but backtracking model of the
// scanners, usable on short texts only.
#pragma once

// Rewrites a text by running ten regular expressions over it in a fixed order, each on the output
// of the one before. An Oracle pairs one compiled pattern with a callback that builds the
// replacement from the matched groups; oracles() compiles the list once, and oracle_redact() drops
// NUL characters and then applies it. The macro has to precede the include, because pcre2.h uses
// it to map its generic names to the 8-bit library.
#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace redact_oracle {

// Spelled out by property because PCRE2_UTF alone leaves \w and \b with ASCII meanings. It must
// stay above the strings built from it, which read it during initialisation.
inline const std::string W = "[\\p{Alpha}\\p{M}\\p{Nd}\\p{Pc}\\p{Join_C}]";
inline const std::string NOT_AFTER_WORD = "(?<!" + W + ")";
inline const std::string NOT_BEFORE_WORD = "(?!" + W + ")";
inline const std::string BOUNDARY = "(?:(?<=" + W + ")(?!" + W + ")|(?<!" + W + ")(?=" + W + "))";
inline const std::string SPACE = "[\\p{White_Space}]";

class Oracle {
public:
    using Replace = std::function<std::string(const std::vector<std::string>& groups)>;

    Oracle(const std::string& pattern, Replace replace)
        : m_replace(std::move(replace))
    {
        int error = 0;
        PCRE2_SIZE offset = 0;
        m_code = pcre2_compile(
            reinterpret_cast<PCRE2_SPTR>(pattern.c_str()), pattern.size(), PCRE2_UTF, &error, &offset, nullptr);
        if (!m_code) {
            PCRE2_UCHAR message[256];
            pcre2_get_error_message(error, message, sizeof message);
            ADD_FAILURE() << "pattern does not compile: " << message << " at " << offset << " in " << pattern;
        }
    }
    ~Oracle() { pcre2_code_free(m_code); }

    std::string apply(const std::string& text) const
    {
        if (!m_code)
            return text;
        std::unique_ptr<pcre2_match_data, decltype(&pcre2_match_data_free)> data(
            pcre2_match_data_create_from_pattern(m_code, nullptr), pcre2_match_data_free);
        std::string out;
        size_t pos = 0;
        size_t copied = 0;
        while (pos <= text.size()) {
            // The whole text is passed with a start offset, not a cut-off tail, so that a
            // lookbehind at pos still sees the character before it. Ill-formed UTF-8 gives a
            // negative result as well, and the text then comes back unchanged.
            int rc = pcre2_match(
                m_code, reinterpret_cast<PCRE2_SPTR>(text.data()), text.size(), pos, 0, data.get(), nullptr);
            if (rc < 0)
                break;
            PCRE2_SIZE* ov = pcre2_get_ovector_pointer(data.get());
            std::vector<std::string> groups;
            // rc is one more than the highest group that matched, so groups after that one are
            // absent from the vector, while an unset group before it becomes an empty string.
            for (int g = 0; g < rc; ++g)
                groups.push_back(ov[2 * g] == PCRE2_UNSET ? "" : text.substr(ov[2 * g], ov[2 * g + 1] - ov[2 * g]));
            out += text.substr(copied, ov[0] - copied);
            out += m_replace(groups);
            copied = ov[1];
            // The extra step keeps an empty match from repeating at the same place; none of the
            // ten patterns can match empty text.
            pos = ov[1] > ov[0] ? ov[1] : ov[1] + 1;
        }
        out += text.substr(copied);
        return out;
    }

private:
    pcre2_code* m_code = nullptr;
    Replace m_replace;
};

inline std::string redacted(const std::vector<std::string>&)
{
    return "[redacted]";
}

inline std::string long_blob(const std::vector<std::string>& groups)
{
    // A match lacking one of the three kinds is put back unchanged, and the search goes on behind
    // it.
    const std::string& m = groups[0];
    bool digit = false, lower = false, upper = false;
    for (char c : m) {
        digit |= c >= '0' && c <= '9';
        lower |= c >= 'a' && c <= 'z';
        upper |= c >= 'A' && c <= 'Z';
    }
    return digit && lower && upper ? "[redacted]" : m;
}

inline const std::vector<std::unique_ptr<Oracle>>& oracles()
{
    static const auto list = [] {
        std::vector<std::unique_ptr<Oracle>> rules;
        auto add = [&](const std::string& pattern, Oracle::Replace replace) {
            rules.push_back(std::make_unique<Oracle>(pattern, std::move(replace)));
        };
        // The order shows in the result: after "Bearer " a GitHub token is already [redacted] when
        // the bearer rule runs, and the bracket stops that rule, so the word Bearer stays.
        add(NOT_AFTER_WORD + "(?:sk|rk|pk)-[A-Za-z0-9_-]{16,}", redacted);
        add(NOT_AFTER_WORD + "gh[pousr]_[A-Za-z0-9]{20,}", redacted);
        add(NOT_AFTER_WORD + "github_pat_[A-Za-z0-9_]{20,}", redacted);
        add(NOT_AFTER_WORD + "xox[baprs]-[A-Za-z0-9-]{10,}", redacted);
        add(NOT_AFTER_WORD + "AKIA[0-9A-Z]{16}" + NOT_BEFORE_WORD, redacted);
        add(NOT_AFTER_WORD + "eyJ[A-Za-z0-9_-]{10,}\\.[A-Za-z0-9_-]{10,}\\.[A-Za-z0-9_-]{5,}", redacted);
        add("(?s)-----BEGIN [A-Z ]*PRIVATE KEY-----.*?-----END [A-Z ]*PRIVATE KEY-----", redacted);
        add("(?i)" + NOT_AFTER_WORD + "bearer" + SPACE + "+[A-Za-z0-9._-]{20,}", redacted);
        add(BOUNDARY + "[A-Za-z0-9_-]{40,}" + BOUNDARY, long_blob);
        // The opening quote is matched outside both groups and so disappears, while the closing
        // one is never matched and stays.
        add("(?i)" + NOT_AFTER_WORD
                + "([A-Za-z0-9_]*(?:api_?key|secret|token|password|passwd|credential)s?[A-Za-z0-9_]*)(" + SPACE
                + "*[:=]" + SPACE + "*)[\"']?[^\\p{White_Space}\"']{8,}",
            [](const std::vector<std::string>& g) { return g[1] + g[2] + "[redacted]"; });
        return rules;
    }();
    return list;
}

inline std::string oracle_redact(std::string text)
{
    std::string no_nul;
    for (char c : text) {
        if (c != '\0')
            no_nul.push_back(c);
    }
    for (const auto& rule : oracles())
        no_nul = rule->apply(no_nul);
    return no_nul;
}

} // namespace redact_oracle
