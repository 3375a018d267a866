#include "orrivale-sync/redact/redact.h"

#include "orrivale-sync/redact/byte_search.h"
#include "orrivale-sync/redact/text_classes.h"

#include "core/ascii.h"
#include "core/unicode.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace orrivale_sync::redact {

namespace {

unsigned char at(std::string_view s, size_t i)
{
    return static_cast<unsigned char>(s[i]);
}

// Builds the output of one pass lazily: nothing is copied until the first replacement. A match
// replaced by the same text (a value that already reads "[redacted]") is no change. With a
// replacement list, every change is recorded in input positions so that marks can follow it.
struct Replacement {
    size_t start;
    size_t end;
    size_t length; // of the text put in its place
};

// `out` must not be where `in` lies; it is written from the first change on.
class Rewriter {
public:
    Rewriter(std::string_view in, std::string& out, std::vector<Replacement>* log = nullptr)
        : m_in(in)
        , m_out(out)
        , m_log(log)
    {
    }

    void replace(size_t start, size_t end, std::string_view with)
    {
        if (end - start == with.size() && std::memcmp(m_in.data() + start, with.data(), with.size()) == 0)
            return;
        if (!m_changed) {
            m_out.clear();
            if (m_out.capacity() < m_in.size() + 64)
                m_out.reserve(m_in.size() + 64);
            m_changed = true;
        }
        m_out.append(m_in.data() + m_last, start - m_last);
        m_out.append(with);
        m_last = end;
        if (m_log)
            m_log->push_back({ start, end, with.size() });
    }

    bool finish()
    {
        if (!m_changed)
            return false;
        m_out.append(m_in.data() + m_last, m_in.size() - m_last);
        return true;
    }

private:
    std::string_view m_in;
    std::string& m_out;
    std::vector<Replacement>* m_log;
    size_t m_last = 0;
    bool m_changed = false;
};

size_t find(std::string_view s, size_t from, std::string_view needle)
{
    return find_substring(s, from, needle);
}

// Length of the maximal run of bytes satisfying `in_class`, starting at `pos`.
template <typename Pred> size_t run_length(std::string_view s, size_t pos, Pred in_class)
{
    size_t i = pos;
    while (i < s.size() && in_class(at(s, i)))
        ++i;
    return i - pos;
}

constexpr std::array<bool, 256> make_token_table()
{
    std::array<bool, 256> t {};
    for (int c = 0; c < 256; ++c)
        t[c] = ascii::is_word(static_cast<unsigned char>(c)) || c == '-';
    return t;
}
constexpr auto kTokenChar = make_token_table();

constexpr std::array<bool, 256> make_word_table()
{
    std::array<bool, 256> t {};
    for (int c = 0; c < 256; ++c)
        t[c] = ascii::is_word(static_cast<unsigned char>(c));
    return t;
}
constexpr auto kWordChar = make_word_table();

bool token_char(unsigned char c)
{
    return kTokenChar[c];
} // [A-Za-z0-9_-]
bool alnum_char(unsigned char c)
{
    return ascii::is_alnum(c);
} // [A-Za-z0-9]
bool word_char(unsigned char c)
{
    return ascii::is_word(c);
} // [A-Za-z0-9_]
bool slack_char(unsigned char c)
{
    return ascii::is_alnum(c) || c == '-';
} // [A-Za-z0-9-]

// Rules 1 to 4 share a form: a boundary, a fixed prefix, a maximal run of one class of at least
// `min_run` characters. `prefix_at` checks the prefix at a hit of `needle` and returns where the
// match starts and the run begins.
struct PrefixHit {
    bool ok;
    size_t start;
    size_t run_start;
};

template <typename PrefixAt, typename Pred>
bool prefix_run_rule(std::string_view in, std::string& out, std::vector<Replacement>* log, std::string_view needle,
    PrefixAt prefix_at, Pred in_class, size_t min_run)
{
    Rewriter rw(in, out, log);
    size_t from = 0;
    size_t last_end = 0;
    while (true) {
        size_t hit = find(in, from, needle);
        if (hit == std::string_view::npos)
            break;
        PrefixHit p = prefix_at(in, hit);
        if (p.ok && p.start >= last_end && !word_before(in, p.start)) {
            size_t run = run_length(in, p.run_start, in_class);
            if (run >= min_run) {
                size_t end = p.run_start + run;
                rw.replace(p.start, end, kRedacted);
                last_end = end;
                from = end;
                continue;
            }
        }
        from = hit + 1;
    }
    return rw.finish();
}

bool rule_api_keys(std::string_view in, std::string& out, std::vector<Replacement>* log)
{
    // sk-, rk-, pk-: found through the shared "k-".
    return prefix_run_rule(
        in, out, log, "k-",
        [](std::string_view s, size_t hit) -> PrefixHit {
            if (hit == 0)
                return { false, 0, 0 };
            unsigned char c = at(s, hit - 1);
            return { c == 's' || c == 'r' || c == 'p', hit - 1, hit + 2 };
        },
        token_char, 16);
}

bool rule_github_tokens(std::string_view in, std::string& out, std::vector<Replacement>* log)
{
    return prefix_run_rule(
        in, out, log, "gh",
        [](std::string_view s, size_t hit) -> PrefixHit {
            if (hit + 4 > s.size())
                return { false, 0, 0 };
            unsigned char kind = at(s, hit + 2);
            bool ok = std::strchr("pousr", kind) != nullptr && kind != 0 && at(s, hit + 3) == '_';
            return { ok, hit, hit + 4 };
        },
        alnum_char, 20);
}

bool rule_github_fine_grained(std::string_view in, std::string& out, std::vector<Replacement>* log)
{
    return prefix_run_rule(
        in, out, log, "github_pat_",
        [](std::string_view, size_t hit) -> PrefixHit {
            return { true, hit, hit + 11 };
        },
        word_char, 20);
}

bool rule_slack(std::string_view in, std::string& out, std::vector<Replacement>* log)
{
    return prefix_run_rule(
        in, out, log, "xox",
        [](std::string_view s, size_t hit) -> PrefixHit {
            if (hit + 5 > s.size())
                return { false, 0, 0 };
            unsigned char kind = at(s, hit + 3);
            bool ok = std::strchr("baprs", kind) != nullptr && kind != 0 && at(s, hit + 4) == '-';
            return { ok, hit, hit + 5 };
        },
        slack_char, 10);
}

bool rule_aws_key_id(std::string_view in, std::string& out, std::vector<Replacement>* log)
{
    Rewriter rw(in, out, log);
    size_t from = 0;
    while (true) {
        size_t hit = find(in, from, "AKIA");
        if (hit == std::string_view::npos)
            break;
        size_t end = hit + 20;
        if (end <= in.size() && !word_before(in, hit)
            && run_length(in.substr(0, end), hit + 4, ascii::is_upper_or_digit) == 16 && !word_at(in, end)) {
            rw.replace(hit, end, kRedacted);
            from = end;
            continue;
        }
        from = hit + 1;
    }
    return rw.finish();
}

bool rule_jwt(std::string_view in, std::string& out, std::vector<Replacement>* log)
{
    Rewriter rw(in, out, log);
    size_t from = 0;
    while (true) {
        size_t hit = find(in, from, "eyJ");
        if (hit == std::string_view::npos)
            break;
        if (word_before(in, hit)) {
            from = hit + 1;
            continue;
        }
        size_t i = hit + 3;
        size_t a = run_length(in, i, token_char);
        size_t first_end = i + a;
        if (a >= 10 && first_end < in.size() && at(in, first_end) == '.') {
            i = first_end + 1;
            size_t b = run_length(in, i, token_char);
            if (b >= 10 && i + b < in.size() && at(in, i + b) == '.') {
                i += b + 1;
                size_t c = run_length(in, i, token_char);
                if (c >= 5) {
                    rw.replace(hit, i + c, kRedacted);
                    from = i + c;
                    continue;
                }
            }
        }
        // A later "eyJ" inside the same first run would meet the same runs after it and fail
        // the same way; skipping the run keeps the scan linear.
        from = first_end;
    }
    return rw.finish();
}

// An encapsulation boundary at `pos`: `lead` ("-----BEGIN " or "-----END "), a maximal run of
// upper-case letters and blanks ending in "PRIVATE KEY", then "-----". Returns its end or npos.
// Only the maximal run can work: a shorter one would be followed by a letter or blank.
size_t pem_boundary_end(std::string_view s, size_t pos, std::string_view lead)
{
    constexpr std::string_view kLabelEnd = "PRIVATE KEY";
    constexpr std::string_view kDashes = "-----";
    size_t label = pos + lead.size();
    size_t run = run_length(s, label, [](unsigned char c) { return (c >= 'A' && c <= 'Z') || c == ' '; });
    size_t label_end = label + run;
    if (run < kLabelEnd.size() || s.substr(label_end - kLabelEnd.size(), kLabelEnd.size()) != kLabelEnd)
        return std::string_view::npos;
    if (s.substr(label_end, kDashes.size()) != kDashes)
        return std::string_view::npos;
    return label_end + kDashes.size();
}

// Every private-key block, left to right: from a begin boundary to the first end boundary of the
// right form after it (the shortest body), resuming after that end.
template <typename Found> void for_each_private_key_block(std::string_view in, Found found)
{
    constexpr std::string_view kBegin = "-----BEGIN ";
    constexpr std::string_view kEnd = "-----END ";
    size_t from = 0;
    while (true) {
        size_t begin = find(in, from, kBegin);
        if (begin == std::string_view::npos)
            return;
        size_t begin_end = pem_boundary_end(in, begin, kBegin);
        if (begin_end == std::string_view::npos) {
            from = begin + 1;
            continue;
        }
        size_t search = begin_end;
        size_t block_end = std::string_view::npos;
        while (true) {
            size_t end = find(in, search, kEnd);
            if (end == std::string_view::npos)
                break;
            block_end = pem_boundary_end(in, end, kEnd);
            if (block_end != std::string_view::npos)
                break;
            search = end + 1;
        }
        // Without an end boundary here, no later begin boundary can have one either.
        if (block_end == std::string_view::npos)
            return;
        found(begin, block_end);
        from = block_end;
    }
}

bool rule_pem_private_key(std::string_view in, std::string& out, std::vector<Replacement>* log)
{
    Rewriter rw(in, out, log);
    for_each_private_key_block(in, [&](size_t begin, size_t end) { rw.replace(begin, end, kRedacted); });
    return rw.finish();
}

// Characters of the case-insensitive classes: ASCII by `ascii_pred`, plus the long s and the
// Kelvin sign, which fold onto `s` and `k`. Returns the byte length of the character at `pos`
// when it belongs, else 0.
template <typename Pred> size_t folded_class_char(std::string_view s, size_t pos, Pred ascii_pred)
{
    unsigned char c = at(s, pos);
    if (c < 0x80)
        return ascii_pred(c) ? 1 : 0;
    char letter;
    return folded_letter_at(s, pos, letter);
}

// Maximal run of White_Space characters at `pos`; returns its end.
size_t skip_space(std::string_view s, size_t pos)
{
    while (pos < s.size()) {
        unsigned char c = at(s, pos);
        if (c < 0x80) {
            if (!ascii::is_space(c))
                break;
            ++pos;
            continue;
        }
        CodePoint cp = decode_at(s, pos);
        if (!is_space_code_point(cp.value))
            break;
        pos += cp.length;
    }
    return pos;
}

bool rule_bearer(std::string_view in, std::string& out, std::vector<Replacement>* log)
{
    constexpr std::string_view kWord = "bearer";
    Rewriter rw(in, out, log);
    size_t from = 0;
    while (true) {
        size_t hit = find_letters_ci(in, from, kWord);
        if (hit == std::string_view::npos)
            break;
        if (!word_before(in, hit)) {
            size_t space_end = skip_space(in, hit + kWord.size());
            if (space_end > hit + kWord.size()) {
                size_t i = space_end;
                size_t count = 0;
                auto value_char = [](unsigned char c) { return ascii::is_word(c) || c == '.' || c == '-'; };
                while (i < in.size()) {
                    size_t len = folded_class_char(in, i, value_char);
                    if (len == 0)
                        break;
                    i += len;
                    ++count;
                }
                if (count >= 20) {
                    rw.replace(hit, i, kRedacted);
                    from = i;
                    continue;
                }
            }
        }
        from = hit + 1;
    }
    return rw.finish();
}

// Long blob: at most one match per maximal run of [A-Za-z0-9_-]. It starts at the run's first
// word boundary and ends at its last one; inside the run a boundary lies between a hyphen and a
// word character, and at the run's edges the neighbouring (possibly non-ASCII) character decides.
bool rule_long_blob(std::string_view in, std::string& out, std::vector<Replacement>* log)
{
    constexpr size_t kMinimum = 40;
    Rewriter rw(in, out, log);
    size_t i = 0;
    const size_t n = in.size();
    auto is_hyphen_word = [](unsigned char c) { return c != '-'; };
    while (i + kMinimum <= n) {
        // Probe the last byte a long run starting here would need. A run can only cross the
        // probe; bytes before the run that holds it are in runs too short to matter.
        size_t probe = i + kMinimum - 1;
        if (!token_char(at(in, probe))) {
            i = probe + 1;
            continue;
        }
        size_t a = probe;
        while (a > i && token_char(at(in, a - 1)))
            --a;
        size_t b = probe + 1;
        while (b < n && token_char(at(in, b)))
            ++b;
        i = b;
        if (b - a < kMinimum)
            continue;
        size_t p = a;
        if (word_before(in, a) == is_hyphen_word(at(in, a))) {
            p = a + 1;
            while (p < b && is_hyphen_word(at(in, p - 1)) == is_hyphen_word(at(in, p)))
                ++p;
        }
        size_t e = b;
        if (is_hyphen_word(at(in, b - 1)) == word_at(in, b)) {
            e = b - 1;
            while (e > p && is_hyphen_word(at(in, e - 1)) == is_hyphen_word(at(in, e)))
                --e;
        }
        if (p >= b || e <= p || e - p < kMinimum)
            continue;
        bool digit = false, lower = false, upper = false;
        for (size_t k = p; k < e && !(digit && lower && upper); ++k) {
            unsigned char c = at(in, k);
            digit |= c >= '0' && c <= '9';
            lower |= c >= 'a' && c <= 'z';
            upper |= c >= 'A' && c <= 'Z';
        }
        if (digit && lower && upper)
            rw.replace(p, e, kRedacted);
    }
    return rw.finish();
}

// Identifier characters of the assignment name under case folding: [A-Za-z0-9_], ſ and K.
size_t ident_char_at(std::string_view s, size_t pos, char& folded)
{
    unsigned char c = at(s, pos);
    if (c < 0x80) {
        if (!ascii::is_word(c))
            return 0;
        folded = orr::ascii_lower(static_cast<char>(c));
        return 1;
    }
    return folded_letter_at(s, pos, folded);
}

size_t ident_char_before(std::string_view s, size_t pos)
{
    unsigned char c = at(s, pos - 1);
    if (c < 0x80)
        return ascii::is_word(c) ? 1 : 0;
    char letter;
    if (pos >= 2 && folded_letter_at(s, pos - 2, letter) == 2)
        return 2;
    if (pos >= 3 && folded_letter_at(s, pos - 3, letter) == 3)
        return 3;
    return 0;
}

// Whether the identifier [start, end) holds one of the secret-like words, compared folded.
bool holds_secret_word(std::string_view s, size_t start, size_t end)
{
    static constexpr std::string_view kWords[]
        = { "apikey", "api_key", "secret", "token", "password", "passwd", "credential" };
    // The shortest word has five characters, and a character has at least one byte.
    if (end - start < 5)
        return false;
    // Most names are ASCII: one look at each byte, the words picked by their first letter. The
    // bytes of an ASCII identifier are letters, digits and '_', so `| 0x20` folds exactly the
    // letters and never makes a letter of anything else.
    std::string_view name = s.substr(start, end - start);
    bool ascii = true;
    for (size_t i = 0; i < name.size(); i += 8) {
        uint64_t block = 0;
        std::memcpy(&block, name.data() + i, std::min<size_t>(8, name.size() - i));
        ascii = ascii && (block & 0x8080808080808080u) == 0;
    }
    if (ascii) {
        auto word_at = [&](size_t i, std::string_view word) {
            if (name.size() - i < word.size())
                return false;
            for (size_t k = 1; k < word.size(); ++k) {
                char c = name[i + k];
                if (word[k] == '_' ? c != '_' : static_cast<char>(c | 0x20) != word[k])
                    return false;
            }
            return true;
        };
        for (size_t i = 0; i + 5 <= name.size(); ++i) {
            switch (name[i] | 0x20) {
            case 'a':
                if (word_at(i, "apikey") || word_at(i, "api_key"))
                    return true;
                break;
            case 's':
                if (word_at(i, "secret"))
                    return true;
                break;
            case 't':
                if (word_at(i, "token"))
                    return true;
                break;
            case 'p':
                if (word_at(i, "passwd") || word_at(i, "password"))
                    return true;
                break;
            case 'c':
                if (word_at(i, "credential"))
                    return true;
                break;
            default:
                break;
            }
        }
        return false;
    }
    for (size_t pos = start; pos < end;) {
        char first = 0;
        size_t first_len = ident_char_at(s, pos, first);
        if (first != 'a' && first != 's' && first != 't' && first != 'p' && first != 'c') {
            pos += first_len;
            continue;
        }
        for (std::string_view word : kWords) {
            if (word[0] != first)
                continue;
            size_t i = pos + first_len;
            size_t k = 1;
            while (k < word.size() && i < end) {
                char folded = 0;
                size_t len = ident_char_at(s, i, folded);
                if (folded != word[k])
                    break;
                i += len;
                ++k;
            }
            if (k == word.size())
                return true;
        }
        pos += first_len;
    }
    return false;
}

size_t space_before(std::string_view s, size_t pos)
{
    while (pos > 0) {
        unsigned char c = at(s, pos - 1);
        if (c < 0x80) {
            if (!ascii::is_space(c))
                break;
            --pos;
            continue;
        }
        CodePoint cp = decode_before(s, pos);
        if (!is_space_code_point(cp.value))
            break;
        pos -= cp.length;
    }
    return pos;
}

// ASCII bytes that an assignment's value runs on over: all but quotation marks and white space.
constexpr std::array<bool, 256> make_plain_value_table()
{
    std::array<bool, 256> t {};
    for (int c = 0; c < 0x80; ++c)
        t[c] = c != '"' && c != '\'' && !ascii::is_space(static_cast<unsigned char>(c));
    return t;
}
constexpr auto kPlainValueByte = make_plain_value_table();

// Assignment: each separator (":" or "=") is tied to the identifier that precedes it across
// optional whitespace, so every identifier and every stretch of whitespace is looked at once.
bool rule_assignment(std::string_view in, std::string& out, std::vector<Replacement>* log)
{
    constexpr size_t kMinimumValue = 8;
    Rewriter rw(in, out, log);
    size_t last_end = 0;
    const size_t n = in.size();
    for (size_t c = 0; c < n; ++c) {
        c = find_either(in, c, ':', '=');
        if (c == std::string_view::npos)
            break;
        size_t name_end = space_before(in, c);
        size_t name_start = name_end;
        while (name_start > last_end) {
            unsigned char b = at(in, name_start - 1);
            if (b < 0x80) {
                if (!kWordChar[b])
                    break;
                --name_start;
                continue;
            }
            size_t len = ident_char_before(in, name_start);
            if (len == 0)
                break;
            name_start -= len;
        }
        if (name_start == name_end || name_start < last_end)
            continue;
        if (name_start > 0 && ident_char_before(in, name_start) != 0)
            continue; // the identifier runs on into the previous match
        if (word_before(in, name_start) || !holds_secret_word(in, name_start, name_end))
            continue;
        size_t value = skip_space(in, c + 1);
        size_t v = value;
        if (v < n && (at(in, v) == '"' || at(in, v) == '\''))
            ++v;
        size_t count = 0;
        while (v < n) {
            unsigned char b = at(in, v);
            if (kPlainValueByte[b]) {
                ++v;
                ++count;
                continue;
            }
            if (b < 0x80)
                break; // a quotation mark, an apostrophe or white space
            CodePoint cp = decode_at(in, v);
            if (is_space_code_point(cp.value))
                break;
            v += cp.length;
            ++count;
        }
        if (count < kMinimumValue)
            continue;
        rw.replace(value, v, kRedacted);
        last_end = v;
        c = v - 1;
    }
    return rw.finish();
}

bool remove_nul(std::string_view in, std::string& out, std::vector<Replacement>* log)
{
    if (!std::memchr(in.data(), 0, in.size()))
        return false;
    Rewriter rw(in, out, log);
    size_t pos = 0;
    while (pos < in.size()) {
        const void* hit = std::memchr(in.data() + pos, 0, in.size() - pos);
        if (!hit)
            break;
        size_t at_nul = static_cast<size_t>(static_cast<const char*>(hit) - in.data());
        rw.replace(at_nul, at_nul + 1, {});
        pos = at_nul + 1;
    }
    return rw.finish();
}

// Moves each mark by the length changes of the replacements before it. A mark never lies inside
// a replaced range: callers place marks only where no match can reach.
void move_marks(std::vector<size_t>& marks, const std::vector<Replacement>& log)
{
    size_t r = 0;
    std::ptrdiff_t shift = 0;
    for (size_t& mark : marks) {
        while (r < log.size() && log[r].end <= mark) {
            shift
                += static_cast<std::ptrdiff_t>(log[r].length) - static_cast<std::ptrdiff_t>(log[r].end - log[r].start);
            ++r;
        }
        mark = static_cast<size_t>(static_cast<std::ptrdiff_t>(mark) + shift);
    }
}

using Pass = bool (*)(std::string_view, std::string&, std::vector<Replacement>*);

// A set of ASCII bytes as 128 bits: what the rules' needs are stated in.
struct ByteSet {
    uint64_t bits[2] = { 0, 0 };

    constexpr void add(unsigned char b)
    {
        if (b < 0x80)
            bits[b >> 6] |= uint64_t { 1 } << (b & 63);
    }
    // The ASCII bytes of `text`, or for a longer one a set that holds them and more: a set that
    // holds more never makes a rule be skipped.
    void add_or_fill(std::string_view text)
    {
        if (text.size() <= 32) {
            // Both words in registers: no byte waits for the store of the one before.
            uint64_t low = 0, high = 0;
            for (char c : text) {
                auto b = static_cast<unsigned char>(c);
                uint64_t bit = uint64_t { 1 } << (b & 63);
                low |= b < 64 ? bit : 0;
                high |= (b >> 6) == 1 ? bit : 0;
            }
            bits[0] |= low;
            bits[1] |= high;
            return;
        }
        if (text.size() < 256) {
            // A mark per byte value, then the marks gathered into bits: stores that do not wait
            // for one another, where setting bits in place makes every byte wait for the one
            // before.
            alignas(16) unsigned char seen[256] = {};
            for (char c : text)
                seen[static_cast<unsigned char>(c)] = 1;
#if defined(__SSE2__)
            const __m128i zero = _mm_setzero_si128();
            for (int word = 0; word < 2; ++word) {
                uint64_t gathered = 0;
                for (int part = 0; part < 4; ++part) {
                    __m128i marks = _mm_load_si128(reinterpret_cast<const __m128i*>(seen + word * 64 + part * 16));
                    auto set = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpgt_epi8(marks, zero)));
                    gathered |= uint64_t { set } << (part * 16);
                }
                bits[word] |= gathered;
            }
#else
            for (int b = 0; b < 128; ++b) {
                if (seen[b])
                    add(static_cast<unsigned char>(b));
            }
#endif
            return;
        }
        // A long text holds nearly every byte the rules need. The bytes that only some rules need
        // are looked for in one pass, and every other byte counts as held.
        static constexpr char kTelling[] = { 'k', '_', 'x', 'K', 'J', '-', ':', '=' };
        unsigned held = bytes_held(text, kTelling);
        uint64_t words[2] = { ~uint64_t { 0 }, ~uint64_t { 0 } };
        for (size_t k = 0; k < std::size(kTelling); ++k) {
            if (!(held & (1u << k))) {
                auto b = static_cast<unsigned char>(kTelling[k]);
                words[b >> 6] &= ~(uint64_t { 1 } << (b & 63));
            }
        }
        bits[0] |= words[0];
        bits[1] |= words[1];
    }
    constexpr void add(const ByteSet& other)
    {
        bits[0] |= other.bits[0];
        bits[1] |= other.bits[1];
    }
};

constexpr ByteSet bytes_of(std::string_view text)
{
    ByteSet set;
    for (char c : text)
        set.add(static_cast<unsigned char>(c));
    return set;
}

constexpr ByteSet kRedactedBytes = bytes_of(kRedacted);

// The bytes every match of a rule holds, all ASCII: each byte of `all` and one byte of each
// `one_of` (as the first two words of a ByteSet).
struct Needs {
    uint64_t all[2] = { 0, 0 };
    uint64_t one_of[4][2] = {};
    int alternatives = 0;

    // From groups separated by '|', each a byte or the bytes one of which a match holds.
    constexpr explicit Needs(std::string_view groups)
    {
        while (!groups.empty()) {
            size_t bar = groups.find('|');
            std::string_view group = groups.substr(0, bar);
            groups = bar == std::string_view::npos ? std::string_view() : groups.substr(bar + 1);
            uint64_t* target = group.size() == 1 ? all : one_of[alternatives++];
            for (char c : group) {
                auto b = static_cast<unsigned char>(c);
                if (b >= 0x80)
                    throw "only ASCII bytes"; // refused while compiling
                target[b >> 6] |= uint64_t { 1 } << (b & 63);
            }
        }
    }
    constexpr bool met_by(const ByteSet& text) const
    {
        if ((text.bits[0] & all[0]) != all[0] || (text.bits[1] & all[1]) != all[1])
            return false;
        for (int i = 0; i < alternatives; ++i) {
            if (!((text.bits[0] & one_of[i][0]) | (text.bits[1] & one_of[i][1])))
                return false;
        }
        return true;
    }
};

// Each rule with the bytes that every match of it holds. The bytes a text holds are known at a
// glance, and a rule that cannot match is skipped. A replacement only brings in the
// bytes of "[redacted]", which join the set once a rule changes the text.
struct Rule {
    Pass pass;
    Needs needs;
};

constexpr Rule kRules[] = {
    { rule_api_keys, Needs("k|-|srp") },
    { rule_github_tokens, Needs("g|h|_|pousr") },
    { rule_github_fine_grained, Needs("g|i|t|h|u|b|_|p|a") },
    { rule_slack, Needs("x|o|-|baprs") },
    { rule_aws_key_id, Needs("A|K|I") },
    { rule_jwt, Needs("e|y|J|.") },
    { rule_pem_private_key, Needs("-|B|E|G|I|N| |P|R|V|A|T|K|Y|D") },
    { rule_bearer, Needs("bB|eE|aA|rR") },
    // At least 40 bytes, with a digit, a lower-case and an upper-case letter.
    { rule_long_blob, Needs("0123456789|abcdefghijklmnopqrstuvwxyz|ABCDEFGHIJKLMNOPQRSTUVWXYZ") },
    { rule_assignment, Needs(":=|aAeE") },
};

constexpr size_t kLongBlobMinimum = 40;

} // namespace

bool redact_into(std::string_view text, std::string& out, NulCharacters nul, std::vector<size_t>* marks)
{
    // Two buffers alternate as the output of one pass and the input of the next. They stay with
    // the thread, and the result is swapped out, so repeated calls (one per transcript line)
    // reuse their memory.
    thread_local std::array<std::string, 2> buffers;
    thread_local std::vector<Replacement> log;
    std::vector<Replacement>* record = marks && !marks->empty() ? &log : nullptr;
    int current = -1;
    auto view = [&]() -> std::string_view { return current < 0 ? text : std::string_view(buffers[current]); };
    auto run = [&](Pass pass) {
        int target = current == 0 ? 1 : 0;
        log.clear();
        if (pass(view(), buffers[target], record)) {
            current = target;
            if (record)
                move_marks(*marks, log);
        }
    };
    if (nul == NulCharacters::Remove)
        run(remove_nul);
    ByteSet holds;
    holds.add_or_fill(view());
    bool redacted_added = false;
    for (const Rule& rule : kRules) {
        if (!rule.needs.met_by(holds) || (rule.pass == rule_long_blob && view().size() < kLongBlobMinimum))
            continue;
        int before = current;
        run(rule.pass);
        if (current != before && !redacted_added) {
            holds.add(kRedactedBytes);
            redacted_added = true;
        }
    }
    if (current >= 0)
        out.swap(buffers[current]);
    // Large texts (a whole chunk of raw lines) leave nothing behind with the thread.
    constexpr size_t kKept = size_t { 1 } << 20;
    for (auto& buffer : buffers) {
        if (buffer.capacity() > kKept)
            std::string().swap(buffer);
    }
    return current >= 0;
}

void private_key_blocks(std::string_view text, std::vector<std::pair<size_t, size_t>>& blocks)
{
    blocks.clear();
    for_each_private_key_block(text, [&](size_t begin, size_t end) { blocks.emplace_back(begin, end); });
}

std::string redact_text(std::string_view text)
{
    std::string out;
    if (redact_into(text, out))
        return out;
    return std::string(text);
}

std::string truncate_chars(std::string_view text, uint64_t limit)
{
    std::string_view head = orr::take_scalars(text, static_cast<size_t>(std::min<uint64_t>(limit, SIZE_MAX)));
    if (head.size() == text.size())
        return std::string(text);
    std::string clipped(head);
    clipped.append(kClipNotice);
    return clipped;
}

} // namespace orrivale_sync::redact
