/*
 * Validates one JSON text with an iterative scanner and, while doing so, either shows each string
 * to a visitor or builds a DOM tree. The scanner moves a single position forward through the text
 * and keeps the open containers on a fixed stack; the builder mirrors that stack with pointers
 * into the tree. Strings are passed on as raw views with a flag for escapes, and decoding happens
 * only where that flag is set. The decoder relies on the scanner having checked the escapes first.
 */
#include "orrivale-sync/src/redact/json_scan.h"

#include <charconv>
#include <cmath>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#include <clocale>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <locale.h>

namespace orrivale_sync::redact {

namespace {

unsigned char at(std::string_view s, size_t i) { return static_cast<unsigned char>(s[i]); }

bool is_json_space(unsigned char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

int hex_value(unsigned char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    // Setting bit 0x20 folds 'A' to 'F' onto the lower-case letters, so one range test covers
    // both.
    if ((c | 0x20) >= 'a' && (c | 0x20) <= 'f')
        return (c | 0x20) - 'a' + 10;
    return -1;
}

// Fails when fewer than four characters are left or one is not a hexadecimal digit. The value is
// then partial and must not be used.
bool read_hex4(std::string_view s, size_t pos, unsigned& value) {
    if (pos + 4 > s.size())
        return false;
    value = 0;
    for (size_t i = 0; i < 4; ++i) {
        int h = hex_value(at(s, pos + i));
        if (h < 0)
            return false;
        value = (value << 4) | static_cast<unsigned>(h);
    }
    return true;
}

// A well-formed UTF-8 sequence (RFC 3629) starting at `pos`; returns its length or 0.
size_t utf8_sequence(std::string_view s, size_t pos) {
    unsigned char b0 = at(s, pos);
    // The bounds of a continuation byte can be narrowed, because some lead bytes allow only a part
    // of the usual range in second place. A sequence cut off by the end of the text fails here
    // too.
    auto cont = [&](size_t i, unsigned char lo = 0x80, unsigned char hi = 0xBF) {
        return pos + i < s.size() && at(s, pos + i) >= lo && at(s, pos + i) <= hi;
    };
    if (b0 >= 0xC2 && b0 <= 0xDF)
        return cont(1) ? 2 : 0;
    // A second byte below 0xA0 would encode a value that fits in two bytes, which is an overlong
    // form.
    if (b0 == 0xE0)
        return cont(1, 0xA0) && cont(2) ? 3 : 0;
    if ((b0 >= 0xE1 && b0 <= 0xEC) || b0 == 0xEE || b0 == 0xEF)
        return cont(1) && cont(2) ? 3 : 0;
    // Second bytes from 0xA0 on would encode the surrogates U+D800 to U+DFFF.
    if (b0 == 0xED)
        return cont(1, 0x80, 0x9F) && cont(2) ? 3 : 0;
    if (b0 == 0xF0)
        return cont(1, 0x90) && cont(2) && cont(3) ? 4 : 0;
    if (b0 >= 0xF1 && b0 <= 0xF3)
        return cont(1) && cont(2) && cont(3) ? 4 : 0;
    // Caps the range at U+10FFFF.
    if (b0 == 0xF4)
        return cont(1, 0x80, 0x8F) && cont(2) && cont(3) ? 4 : 0;
    // Stray continuation bytes, the overlong leads 0xC0 and 0xC1 and everything from 0xF5 on end
    // here.
    return 0;
}

// A number's text as a double, read in the C locale whatever the process's locale is (the
// desktop sets the user's, whose decimal mark may be a comma).
double read_double(std::string_view text) {
    // Created once on first use and kept for the life of the process.
    static const locale_t c_locale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
    // strtod_l needs a terminating zero, which a view into the line does not have.
    std::string copy(text);
    return strtod_l(copy.c_str(), nullptr, c_locale);
}

// Builds the tree of a line while the scanner validates it. Containers are linked by pointers
// into their parents, which stay valid: a parent gets no new element while a child is open.
class DomBuilder {
public:
    explicit DomBuilder(nlohmann::json& root) : m_root(root) {}

    // The empty container is put in place first and then filled through the pointer, so closing it
    // only has to drop that pointer.
    void open(bool array) {
        nlohmann::json& slot = insert(array ? nlohmann::json::array() : nlohmann::json::object());
        m_open.push_back(&slot);
    }
    void close() { m_open.pop_back(); }

    // One key buffer is enough for all levels: the value that follows, container or not, takes its
    // slot before a nested name can overwrite the buffer.
    void key(const StringToken& token) {
        if (token.has_escapes)
            decode_json_string(token.raw, m_key);
        else
            m_key.assign(token.raw);
    }

    void string(const StringToken& token) {
        std::string text;
        if (token.has_escapes)
            decode_json_string(token.raw, text);
        else
            text.assign(token.raw);
        insert(std::move(text));
    }

    // As the DOM parser reads numbers: an integer that fits 64 bits (unsigned without a sign,
    // signed with one) stays an integer, anything else becomes a double.
    void number(std::string_view text, bool integer_form) {
        // 18446744073709551615 is the largest value kept as an integer here; one more overflows
        // from_chars and falls through to the double below. With a minus sign the lower limit is
        // -9223372036854775808.
        if (integer_form) {
            const char* end = text.data() + text.size();
            if (text[0] != '-') {
                uint64_t value = 0;
                auto [ptr, ec] = std::from_chars(text.data(), end, value);
                if (ec == std::errc() && ptr == end) {
                    insert(value);
                    return;
                }
            } else {
                int64_t value = 0;
                auto [ptr, ec] = std::from_chars(text.data(), end, value);
                if (ec == std::errc() && ptr == end) {
                    insert(value);
                    return;
                }
            }
        }
        insert(read_double(text));
    }

    void literal(std::string_view word) {
        if (word == "true")
            insert(true);
        else if (word == "false")
            insert(false);
        else
            insert(nullptr);
    }

private:
    // Puts a value at the root, at the end of the open array, or under the last key of the open
    // object, and returns where it now lives so that open() can point to it.
    nlohmann::json& insert(nlohmann::json value) {
        if (m_open.empty()) {
            m_root = std::move(value);
            return m_root;
        }
        nlohmann::json& top = *m_open.back();
        if (top.is_array()) {
            auto& elements = top.get_ref<nlohmann::json::array_t&>();
            elements.push_back(std::move(value));
            return elements.back();
        }
        // A name met twice in one object reuses its slot, so the later value replaces the earlier
        // one.
        nlohmann::json& slot = top[m_key];
        slot = std::move(value);
        return slot;
    }

    nlohmann::json& m_root;
    std::vector<nlohmann::json*> m_open;
    std::string m_key;
};

// Makes one pass without going back. The visitor and the builder are each optional, and both are
// called during the scan, so they may have received part of a text that is rejected later.
class Scanner {
public:
    Scanner(std::string_view text, StringVisitor* visitor, DomBuilder* builder = nullptr)
        : m_s(text), m_visitor(visitor), m_builder(builder) {}

    // Demands exactly one value with nothing but blanks around it; an empty text fails because no
    // value is found.
    bool run() {
        skip_space();
        if (!value())
            return false;
        skip_space();
        return m_pos == m_s.size();
    }

private:
    enum class Container : unsigned char { Array, Object };

    void skip_space() {
        while (m_pos < m_s.size() && is_json_space(at(m_s, m_pos)))
            ++m_pos;
    }

    bool peek(unsigned char c) const { return m_pos < m_s.size() && at(m_s, m_pos) == c; }

    // Iterative, so that depth costs no native stack.
    bool value() {
        while (true) {
            skip_space();
            if (m_pos >= m_s.size())
                return false;
            unsigned char c = at(m_s, m_pos);
            if (c == '[' || c == '{') {
                // At most kMaxLineDepth - 1 containers can be open, which also keeps the index
                // below inside the stack.
                if (m_depth + 1 >= kMaxLineDepth)
                    return false;
                m_stack[m_depth++] = c == '[' ? Container::Array : Container::Object;
                if (m_builder)
                    m_builder->open(c == '[');
                ++m_pos;
                skip_space();
                // An empty container is complete at once and goes on to the closing loop. Handling
                // it here means that a closing bracket where a value is due, as after the comma in
                // "[1,]", is an error.
                if (peek(c == '[' ? ']' : '}')) {
                    ++m_pos;
                    --m_depth;
                    if (m_builder)
                        m_builder->close();
                } else if (c == '{') {
                    if (!member_name())
                        return false;
                    continue;
                } else {
                    continue;
                }
            } else if (!scalar()) {
                return false;
            }
            // After a complete value: close containers or move to the next element.
            while (true) {
                if (m_depth == 0)
                    return true;
                skip_space();
                if (m_pos >= m_s.size())
                    return false;
                unsigned char d = at(m_s, m_pos);
                Container top = m_stack[m_depth - 1];
                if (d == ',') {
                    ++m_pos;
                    // In an object the name and colon are consumed here, so the outer loop always
                    // starts at a value.
                    if (top == Container::Object) {
                        skip_space();
                        if (!member_name())
                            return false;
                    }
                    break;
                }
                // The bracket must match the innermost container, so "[}" fails. The loop then
                // goes on, because the closed container may itself be the last element of its
                // parent.
                if ((top == Container::Array && d == ']') || (top == Container::Object && d == '}')) {
                    ++m_pos;
                    --m_depth;
                    if (m_builder)
                        m_builder->close();
                    continue;
                }
                return false;
            }
        }
    }

    // Leaves the position just after the colon; blanks before the value are skipped by value().
    bool member_name() {
        if (!peek('"') || !string(true))
            return false;
        skip_space();
        if (!peek(':'))
            return false;
        ++m_pos;
        return true;
    }

    bool scalar() {
        unsigned char c = at(m_s, m_pos);
        if (c == '"')
            return string(false);
        if (c == 't')
            return literal("true");
        if (c == 'f')
            return literal("false");
        if (c == 'n')
            return literal("null");
        if (c == '-' || (c >= '0' && c <= '9'))
            return number();
        return false;
    }

    bool literal(std::string_view word) {
        // substr shortens at the end of the text, so a cut-off word compares unequal and reads
        // nothing beyond it.
        if (m_s.substr(m_pos, word.size()) != word)
            return false;
        m_pos += word.size();
        if (m_builder)
            m_builder->literal(word);
        return true;
    }

    bool number() {
        size_t start = m_pos;
        if (peek('-'))
            ++m_pos;
        // A leading zero stands alone: for "01" the number ends after the 0, and the caller then
        // rejects the 1 as neither a comma nor a closing bracket.
        if (peek('0')) {
            ++m_pos;
        } else {
            size_t digits = digit_run();
            if (digits == 0)
                return false;
        }
        size_t int_digits = m_pos - start;
        bool is_float = false;
        bool exponent = false;
        if (peek('.')) {
            ++m_pos;
            // At least one digit must follow the point, so "1." is refused; the exponent below has
            // the same rule.
            if (digit_run() == 0)
                return false;
            is_float = true;
        }
        if (peek('e') || peek('E')) {
            ++m_pos;
            if (peek('+') || peek('-'))
                ++m_pos;
            if (digit_run() == 0)
                return false;
            is_float = true;
            exponent = true;
        }
        std::string_view text = m_s.substr(start, m_pos - start);
        // Only a number with an exponent or with more integer digits than a double's range can
        // be non-finite; the DOM parser refuses those.
        if ((exponent || int_digits > 300) && !std::isfinite(read_double(text)))
            return false;
        if (m_builder)
            m_builder->number(text, !is_float);
        return true;
    }

    // Skips printable ASCII other than the quotation mark and the reverse solidus, 16 at a time.
    void skip_plain_string_bytes() {
#if defined(__SSE2__)
        const __m128i quote = _mm_set1_epi8('"');
        const __m128i backslash = _mm_set1_epi8('\\');
        const __m128i space = _mm_set1_epi8(0x20);
        while (m_pos + 16 <= m_s.size()) {
            __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(m_s.data() + m_pos));
            // Signed compare: below 0x20 and from 0x80 on are both "less than a blank".
            __m128i special = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(block, quote), _mm_cmpeq_epi8(block, backslash)),
                _mm_cmplt_epi8(block, space));
            unsigned mask = static_cast<unsigned>(_mm_movemask_epi8(special));
            if (mask != 0) {
                // The lowest set bit belongs to the first special byte of the block.
                m_pos += static_cast<unsigned>(__builtin_ctz(mask));
                return;
            }
            m_pos += 16;
        }
#endif
    }

    size_t digit_run() {
        size_t start = m_pos;
        while (m_pos < m_s.size() && at(m_s, m_pos) >= '0' && at(m_s, m_pos) <= '9')
            ++m_pos;
        return m_pos - start;
    }

    // Expects the position on the opening quotation mark and leaves it after the closing one. Each
    // escape and UTF-8 sequence is checked but nothing is decoded, so the token can stay a view
    // into the scanned text.
    bool string(bool is_key) {
        size_t start = ++m_pos;
        bool escapes = false;
        while (true) {
            skip_plain_string_bytes();
            if (m_pos >= m_s.size())
                return false;
            unsigned char c = at(m_s, m_pos);
            if (c == '"')
                break;
            // JSON allows control characters in a string only as escapes.
            if (c < 0x20)
                return false;
            if (c < 0x80 && c != '\\') {
                ++m_pos;
                continue;
            }
            if (c >= 0x80) {
                size_t len = utf8_sequence(m_s, m_pos);
                if (len == 0)
                    return false;
                m_pos += len;
                continue;
            }
            escapes = true;
            if (m_pos + 1 >= m_s.size())
                return false;
            unsigned char e = at(m_s, m_pos + 1);
            if (e == 'u') {
                unsigned unit;
                if (!read_hex4(m_s, m_pos + 2, unit))
                    return false;
                m_pos += 6;
                // A low surrogate is valid only right after a high one, where the branch below
                // consumes it, so one met here stands alone.
                if (unit >= 0xDC00 && unit <= 0xDFFF)
                    return false;
                if (unit >= 0xD800 && unit <= 0xDBFF) {
                    unsigned low;
                    if (m_pos + 1 >= m_s.size() || at(m_s, m_pos) != '\\' || at(m_s, m_pos + 1) != 'u'
                        || !read_hex4(m_s, m_pos + 2, low) || low < 0xDC00 || low > 0xDFFF)
                        return false;
                    m_pos += 6;
                }
                continue;
            }
            if (e != '"' && e != '\\' && e != '/' && e != 'b' && e != 'f' && e != 'n' && e != 'r' && e != 't')
                return false;
            m_pos += 2;
        }
        // The view leaves out the quotation marks and keeps escapes as written. It is valid only
        // as long as the scanned text is.
        StringToken token{m_s.substr(start, m_pos - start), is_key, escapes};
        ++m_pos;
        if (m_visitor)
            m_visitor->visit(token);
        if (m_builder) {
            if (is_key)
                m_builder->key(token);
            else
                m_builder->string(token);
        }
        return true;
    }

    std::string_view m_s;
    StringVisitor* m_visitor;
    DomBuilder* m_builder;
    size_t m_pos = 0;
    size_t m_depth = 0;
    // Only the entries below m_depth have a meaning; the rest are never read.
    Container m_stack[kMaxLineDepth];
};

// Writes the UTF-8 form of `cp` at `w`; returns its length. A \u escape is six bytes (twelve for
// a pair) and its UTF-8 form at most three (four), so the output never outgrows the input.
size_t write_utf8(char* w, unsigned cp) {
    // Each branch puts the low six bits of the code point into the last byte and moves up six bits
    // for each byte before it. U+00E9 becomes 0xC3 0xA9.
    if (cp < 0x80) {
        w[0] = static_cast<char>(cp);
        return 1;
    }
    if (cp < 0x800) {
        w[0] = static_cast<char>(0xC0 | (cp >> 6));
        w[1] = static_cast<char>(0x80 | (cp & 0x3F));
        return 2;
    }
    if (cp < 0x10000) {
        w[0] = static_cast<char>(0xE0 | (cp >> 12));
        w[1] = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        w[2] = static_cast<char>(0x80 | (cp & 0x3F));
        return 3;
    }
    w[0] = static_cast<char>(0xF0 | (cp >> 18));
    w[1] = static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    w[2] = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    w[3] = static_cast<char>(0x80 | (cp & 0x3F));
    return 4;
}

} // namespace

// The visitor sees strings before the result is known, so a caller must be ready to drop what it
// gathered when this returns false.
bool scan_json(std::string_view text, StringVisitor* visitor) {
    Scanner scanner(text, visitor);
    return scanner.run();
}

bool parse_json_text(std::string_view text, nlohmann::json& out) {
    // Built in a local tree and moved out only on success, so a rejected text leaves the caller's
    // value as it was.
    nlohmann::json root;
    DomBuilder builder(root);
    Scanner scanner(text, nullptr, &builder);
    if (!scanner.run())
        return false;
    out = std::move(root);
    return true;
}

// Needs the inside of a string that the scanner accepted: the escape bytes are read without
// checking that they exist or are valid. The previous content of the output is replaced.
void decode_json_string(std::string_view raw, std::string& out) {
    // Decoding never lengthens the text, so it is written straight into a buffer of that size.
    out.resize(raw.size());
    char* w = out.data();
    size_t i = 0;
    while (i < raw.size()) {
        // Copies everything up to the next escape in one go, then handles that escape.
        size_t slash = raw.find('\\', i);
        size_t plain = (slash == std::string_view::npos ? raw.size() : slash) - i;
        std::memcpy(w, raw.data() + i, plain);
        w += plain;
        if (slash == std::string_view::npos)
            break;
        unsigned char e = at(raw, slash + 1);
        i = slash + 2;
        switch (e) {
        case 'b': *w++ = '\b'; break;
        case 'f': *w++ = '\f'; break;
        case 'n': *w++ = '\n'; break;
        case 'r': *w++ = '\r'; break;
        case 't': *w++ = '\t'; break;
        case 'u': {
            unsigned unit = 0;
            read_hex4(raw, i, unit);
            i += 4;
            if (unit >= 0xD800 && unit <= 0xDBFF) {
                // The position is now on the second escape's backslash, so its digits start two
                // further on and the whole escape is six characters long.
                unsigned low = 0;
                read_hex4(raw, i + 2, low);
                i += 6;
                unit = 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00);
            }
            w += write_utf8(w, unit);
            break;
        }
        // The quotation mark, the reverse solidus and the slash stand for themselves.
        default: *w++ = static_cast<char>(e); break;
        }
    }
    // Cuts off the room that the escapes took in the raw text but not in the decoded one.
    out.resize(static_cast<size_t>(w - out.data()));
}

} // namespace orrivale_sync::redact
