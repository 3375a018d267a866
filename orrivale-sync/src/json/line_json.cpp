/*
 * Checks text against the JSON grammar and records it as a flat node list, then looks up members,
 * decodes strings and rewrites numbers from what was recorded. Nodes hold offsets instead of text,
 * so the lookup functions need the same text the nodes were read from. The reader validates
 * escapes, digits and UTF-8 once; the decoding functions index into raw spans without checking
 * them again, so they depend on a successful read. While reading, one position moves forward
 * through the text and a stack of open container indices decides what may come next.
 */
#include "orrivale-sync/json/line_json.h"

#include "orrivale-sync/json/json_writer.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace orrivale_sync {

namespace {

// Returning unsigned char makes bytes from 0x80 up compare above ASCII even where char is signed.
// The index is not checked, so callers must keep it in range.
unsigned char at(std::string_view s, size_t i)
{
    return static_cast<unsigned char>(s[i]);
}

bool is_json_space(unsigned char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

int hex_value(unsigned char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    // Setting bit 0x20 folds upper case onto lower case: 'F' (0x46) becomes 'f' (0x66) and yields
    // 15.
    if ((c | 0x20) >= 'a' && (c | 0x20) <= 'f')
        return (c | 0x20) - 'a' + 10;
    return -1;
}

// Needs four valid hex digits at `pos`: neither the length nor a -1 from hex_value is checked
// here. "00e9" gives 0xE9.
unsigned read_hex4(std::string_view s, size_t pos)
{
    unsigned value = 0;
    for (size_t i = 0; i < 4; ++i)
        value = (value << 4) | static_cast<unsigned>(hex_value(at(s, pos + i)));
    return value;
}

// A well-formed UTF-8 sequence (RFC 3629) starting at `pos`; returns its length or 0.
size_t utf8_sequence(std::string_view s, size_t pos)
{
    unsigned char b0 = at(s, pos);
    // The length test comes first, so a sequence cut off by the end of the text fails without
    // reading past it. The optional bounds narrow the second byte for the lead bytes that need it.
    auto cont = [&](size_t i, unsigned char lo = 0x80, unsigned char hi = 0xBF) {
        return pos + i < s.size() && at(s, pos + i) >= lo && at(s, pos + i) <= hi;
    };
    if (b0 >= 0xC2 && b0 <= 0xDF)
        return cont(1) ? 2 : 0;
    // A second byte below 0xA0 would encode a value that fits in two bytes, an overlong form that
    // UTF-8 forbids. The 0x90 bound after 0xF0 does the same for four bytes.
    if (b0 == 0xE0)
        return cont(1, 0xA0) && cont(2) ? 3 : 0;
    if ((b0 >= 0xE1 && b0 <= 0xEC) || b0 == 0xEE || b0 == 0xEF)
        return cont(1) && cont(2) ? 3 : 0;
    if (b0 == 0xED)
        return cont(1, 0x80, 0x9F) && cont(2) ? 3 : 0;
    if (b0 == 0xF0)
        return cont(1, 0x90) && cont(2) && cont(3) ? 4 : 0;
    if (b0 >= 0xF1 && b0 <= 0xF3)
        return cont(1) && cont(2) && cont(3) ? 4 : 0;
    // U+10FFFF is F4 8F BF BF, so a second byte above 0x8F would go past the last code point.
    if (b0 == 0xF4)
        return cont(1, 0x80, 0x8F) && cont(2) && cont(3) ? 4 : 0;
    return 0;
}

class Reader {
public:
    Reader(std::string_view text, LineJson& out)
        : m_s(text)
        , m_out(out)
    {
    }

    bool run()
    {
        // clear() keeps the vectors' capacity, so a buffer reused for the next line seldom has to
        // allocate. A stack left over from a refused text must also go, or its entries would pass
        // for open containers.
        m_out.nodes.clear();
        m_out.open.clear();
        m_out.strings = 0;
        m_out.depth = 0;
        skip_space();
        if (!value())
            return false;
        skip_space();
        // Anything left after the value and its trailing whitespace refuses the text. This is also
        // what catches "01" at the top level: the number ends after the 0 and the 1 remains.
        return m_pos == m_s.size();
    }

private:
    void skip_space()
    {
        // Compact text has none: one comparison tells.
        while (m_pos < m_s.size() && at(m_s, m_pos) <= ' ' && is_json_space(at(m_s, m_pos)))
            ++m_pos;
    }

    bool peek(unsigned char c) const { return m_pos < m_s.size() && at(m_s, m_pos) == c; }

    void push(LineNodeKind kind, size_t begin, size_t end, uint32_t aux = 0, bool escapes = false, bool name = false,
        bool compact = true)
    {
        // The narrowing casts lose nothing because read_line_json refuses texts whose offsets
        // would not fit in 32 bits.
        m_out.nodes.push_back(
            { static_cast<uint32_t>(begin), static_cast<uint32_t>(end), aux, kind, escapes, name, compact });
    }

    void close_container()
    {
        // Fills in the two fields unknown when the container was opened. In [1,[2]] the nodes are
        // 0 to 3; both arrays close when the list holds 4 nodes, so both get aux 4. The position
        // must be on the closing bracket.
        LineNode& node = m_out.nodes[m_out.open.back()];
        node.end = static_cast<uint32_t>(++m_pos);
        node.aux = static_cast<uint32_t>(m_out.nodes.size());
        m_out.open.pop_back();
    }

    // Reads the innermost open container, so the stack must not be empty.
    bool in_object() const { return m_out.nodes[m_out.open.back()].kind == LineNodeKind::Object; }

    // One value and everything it holds, then the rest of every container it completes.
    bool value()
    {
        // Each round of the outer loop reads the start of one value. For {"a":[1,2]} the object
        // and its name are recorded, `continue` leads to the array, another to the 1, the comma
        // breaks out for the 2, and the inner loop then closes both containers before returning.
        while (true) {
            skip_space();
            if (m_pos >= m_s.size())
                return false;
            unsigned char c = at(m_s, m_pos);
            if (c == '[' || c == '{') {
                // The index is taken before the push, so it is that of the node about to be added.
                // The stack holds indices because growing the node vector would invalidate
                // pointers.
                m_out.open.push_back(static_cast<uint32_t>(m_out.nodes.size()));
                push(c == '[' ? LineNodeKind::Array : LineNodeKind::Object, m_pos, m_pos);
                if (m_out.open.size() > m_out.depth)
                    m_out.depth = m_out.open.size();
                ++m_pos;
                skip_space();
                // An empty container is closed here, since after this point a value or a member
                // name is required. It then falls through to the inner loop like any finished
                // value.
                if (peek(c == '[' ? ']' : '}')) {
                    close_container();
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
                if (m_out.open.empty())
                    return true;
                skip_space();
                if (m_pos >= m_s.size())
                    return false;
                unsigned char d = at(m_s, m_pos);
                bool object = in_object();
                if (d == ',') {
                    // No closing bracket is looked for after a comma, so [1,] fails when the next
                    // round finds ']' where a value must start, and {"a":1,} fails in member_name.
                    ++m_pos;
                    if (object) {
                        skip_space();
                        if (!member_name())
                            return false;
                    }
                    break;
                }
                // The bracket must match the innermost container, which refuses [1}. Closing
                // completes a value in the parent, hence another round of the inner loop.
                if (d == (object ? '}' : ']')) {
                    close_container();
                    continue;
                }
                return false;
            }
        }
    }

    // Expects the position on the opening quotation mark, with whitespace already skipped, and
    // leaves it just after the colon.
    bool member_name()
    {
        if (!peek('"') || !string(true))
            return false;
        skip_space();
        if (!peek(':'))
            return false;
        ++m_pos;
        return true;
    }

    bool scalar()
    {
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

    // Only the word itself is compared. In "truex" the x is left over and refused by the caller,
    // which accepts just whitespace, a comma, a closing bracket or the end there.
    bool literal(std::string_view word)
    {
        if (m_s.substr(m_pos, word.size()) != word)
            return false;
        push(LineNodeKind::Literal, m_pos, m_pos + word.size());
        m_pos += word.size();
        return true;
    }

    size_t digit_run()
    {
        size_t start = m_pos;
        while (m_pos < m_s.size() && at(m_s, m_pos) >= '0' && at(m_s, m_pos) <= '9')
            ++m_pos;
        return m_pos - start;
    }

    bool number()
    {
        size_t start = m_pos;
        if (peek('-'))
            ++m_pos;
        // A leading zero stands alone as the integer part; digits after it are not consumed, so
        // they end up as an unexpected byte for the caller.
        if (peek('0'))
            ++m_pos;
        else if (digit_run() == 0)
            return false;
        if (peek('.')) {
            ++m_pos;
            // A point needs at least one digit after it, and so does an exponent: "1." and "1e+"
            // are refused.
            if (digit_run() == 0)
                return false;
        }
        if (peek('e') || peek('E')) {
            ++m_pos;
            if (peek('+') || peek('-'))
                ++m_pos;
            if (digit_run() == 0)
                return false;
        }
        push(LineNodeKind::Number, start, m_pos);
        return true;
    }

    // Skips printable ASCII other than the quotation mark and the reverse solidus, 16 at a time.
    void skip_plain_string_bytes()
    {
#if defined(__SSE2__)
        const __m128i quote = _mm_set1_epi8('"');
        const __m128i backslash = _mm_set1_epi8('\\');
        const __m128i space = _mm_set1_epi8(0x20);
        // Whole blocks only, so the load never reads past the text. The last 15 bytes or fewer are
        // left to the byte-by-byte checks in string(), which also do all the work without SSE2.
        while (m_pos + 16 <= m_s.size()) {
            __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(m_s.data() + m_pos));
            // Signed compare: below 0x20 and from 0x80 on are both "less than a blank".
            __m128i special = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(block, quote), _mm_cmpeq_epi8(block, backslash)),
                _mm_cmplt_epi8(block, space));
            unsigned mask = static_cast<unsigned>(_mm_movemask_epi8(special));
            if (mask != 0) {
                // Bit n of the mask stands for byte n, so the count of trailing zeros is the
                // distance to the first special byte. The count is undefined for 0, which the test
                // above excludes.
                m_pos += static_cast<unsigned>(__builtin_ctz(mask));
                return;
            }
            m_pos += 16;
        }
#endif
    }

    // Enters on the opening quotation mark and leaves just after the closing one. It validates and
    // classifies without decoding, so the node can point at the text as written.
    bool string(bool name)
    {
        size_t start = ++m_pos;
        bool escapes = false;
        bool compact = true;
        while (true) {
            skip_plain_string_bytes();
            if (m_pos >= m_s.size())
                return false;
            unsigned char c = at(m_s, m_pos);
            if (c == '"')
                break;
            // Control characters must be escaped inside a JSON string, so a raw tab or newline
            // refuses the text.
            if (c < 0x20)
                return false;
            if (c < 0x80 && c != '\\') {
                ++m_pos;
                continue;
            }
            if (c >= 0x80) {
                size_t length = utf8_sequence(m_s, m_pos);
                if (length == 0)
                    return false;
                m_pos += length;
                continue;
            }
            escapes = true;
            if (m_pos + 1 >= m_s.size())
                return false;
            unsigned char e = at(m_s, m_pos + 1);
            if (e == '\\') {
                // Pairs of backslashes, crossed a block at a time; an odd one left over starts
                // the escape after them.
                m_pos += byte_run_length(m_s, m_pos, '\\') & ~size_t { 1 };
                continue;
            }
            if (e == 'u') {
                if (m_pos + 6 > m_s.size())
                    return false;
                for (size_t i = 2; i < 6; ++i) {
                    if (hex_value(at(m_s, m_pos + i)) < 0)
                        return false;
                }
                if (compact) {
                    unsigned char high = at(m_s, m_pos + 4);
                    unsigned char low = at(m_s, m_pos + 5);
                    bool control = at(m_s, m_pos + 2) == '0' && at(m_s, m_pos + 3) == '0'
                        && (high == '0' || high == '1') && ((low >= '0' && low <= '9') || (low >= 'a' && low <= 'f'));
                    unsigned value = control ? static_cast<unsigned>(hex_value(high) * 16 + hex_value(low)) : 0;
                    compact
                        = control && value != '\b' && value != '\t' && value != '\n' && value != '\f' && value != '\r';
                }
                m_pos += 6;
                continue;
            }
            if (e != '"' && e != '\\' && e != '/' && e != 'b' && e != 'f' && e != 'n' && e != 'r' && e != 't')
                return false;
            // \/ is valid, but a slash needs no escape, so the text as written is longer than its
            // compact form.
            compact = compact && e != '/';
            m_pos += 2;
        }
        // Pushed while the position is still on the closing quotation mark, which keeps both marks
        // outside the span. Member names take ordinals too.
        push(LineNodeKind::String, start, m_pos, static_cast<uint32_t>(m_out.strings++), escapes, name, compact);
        ++m_pos;
        return true;
    }

    std::string_view m_s;
    LineJson& m_out;
    size_t m_pos = 0;
};

// Writes the UTF-8 form of `cp` (a surrogate too) at `w`; returns its length. A \u escape is six
// bytes (twelve for a pair) and its UTF-8 form at most three (four), so decoding never lengthens.
size_t write_utf8(char* w, unsigned cp)
{
    if (cp < 0x80) {
        w[0] = static_cast<char>(cp);
        return 1;
    }
    // U+00E9 takes this branch: its top bits give 0xC3 and its low six bits 0xA9.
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

bool read_line_json(std::string_view text, LineJson& out)
{
    // Node offsets, including an end one past the last byte, have to fit in uint32_t, so the size
    // is tested before a reader is built.
    if (text.size() >= std::numeric_limits<uint32_t>::max()) {
        out.nodes.clear();
        return false;
    }
    Reader reader(text, out);
    return reader.run();
}

// A true result promises nothing: "nope" passes because of its n. A false one means read_line_json
// would refuse the text too, since these are the bytes its value reader accepts as a start.
bool may_start_json_value(std::string_view text)
{
    size_t i = 0;
    while (i < text.size() && is_json_space(at(text, i)))
        ++i;
    if (i == text.size())
        return false;
    unsigned char c = at(text, i);
    return c == '{' || c == '[' || c == '"' || c == '-' || (c >= '0' && c <= '9') || c == 't' || c == 'f' || c == 'n';
}

// `raw` must not point into `out`, because the resize may move that buffer. What `out` already
// holds is kept, and the result goes after it.
void decode_line_string(std::string_view raw, std::string& out)
{
    // Sixteen bytes are copied ahead at once (hence the slack), and the write position moves only
    // over the bytes before the next escape: escapes stand close together in JSON text held in
    // strings, and this costs no call per escape.
    constexpr size_t kSlack = 16;
    size_t base = out.size();
    out.resize(base + raw.size() + kSlack);
    char* w = out.data() + base;
    size_t i = 0;
    while (i < raw.size()) {
#if defined(__SSE2__)
        const __m128i backslash = _mm_set1_epi8('\\');
        bool escape = false;
        while (i + 16 <= raw.size()) {
            __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(raw.data() + i));
            // The full block is stored before looking for a backslash. If one is found, the bytes
            // stored from there on are overwritten by what is decoded next or cut off by the final
            // resize.
            _mm_storeu_si128(reinterpret_cast<__m128i*>(w), block);
            unsigned mask = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(block, backslash)));
            if (mask == 0) {
                w += 16;
                i += 16;
                continue;
            }
            unsigned plain = static_cast<unsigned>(__builtin_ctz(mask));
            w += plain;
            i += plain;
            escape = true;
            break;
        }
        // Without an escape, fewer than 16 bytes remain and are copied singly. With one, both
        // positions already stand at the backslash.
        if (!escape) {
            while (i < raw.size() && raw[i] != '\\')
                *w++ = raw[i++];
        }
#else
        while (i < raw.size() && raw[i] != '\\')
            *w++ = raw[i++];
#endif
        if (i == raw.size())
            break;
        // The byte after the backslash exists because the reader refuses a string that ends in the
        // middle of an escape.
        unsigned char e = at(raw, i + 1);
        if (e == '\\') {
            // Halving the run drops an odd backslash: for five, two are written, four are passed,
            // and the fifth starts the next escape.
            size_t pairs = byte_run_length(raw, i, '\\') / 2;
            std::memset(w, '\\', pairs);
            w += pairs;
            i += pairs * 2;
            continue;
        }
        i += 2;
        switch (e) {
        case 'b':
            *w++ = '\b';
            break;
        case 'f':
            *w++ = '\f';
            break;
        case 'n':
            *w++ = '\n';
            break;
        case 'r':
            *w++ = '\r';
            break;
        case 't':
            *w++ = '\t';
            break;
        case 'u': {
            unsigned unit = read_hex4(raw, i);
            i += 4;
            // A high surrogate directly followed by an escaped low one is one character; any other
            // surrogate stands alone.
            if (unit >= 0xD800 && unit <= 0xDBFF && i + 6 <= raw.size() && at(raw, i) == '\\'
                && at(raw, i + 1) == 'u') {
                unsigned low = read_hex4(raw, i + 2);
                if (low >= 0xDC00 && low <= 0xDFFF) {
                    unit = 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00);
                    i += 6;
                }
            }
            w += write_utf8(w, unit);
            break;
        }
        // Reached for the quotation mark and the slash, which stand for themselves.
        default:
            *w++ = static_cast<char>(e);
            break;
        }
    }
    // Cuts off the slack and the bytes saved by decoding. The length counts from the start of the
    // string, so earlier contents stay.
    out.resize(static_cast<size_t>(w - out.data()));
}

std::optional<uint32_t> find_member(const LineJson& tree, std::string_view text, uint32_t object, std::string_view name)
{
    const LineNode& node = tree.nodes[object];
    if (node.kind != LineNodeKind::Object)
        return std::nullopt;
    std::optional<uint32_t> found;
    std::string decoded;
    // An object's aux is one past its subtree, so an empty object, where aux is object + 1, skips
    // the loop.
    for (uint32_t child = object + 1; child < node.aux;) {
        const LineNode& key = tree.nodes[child];
        std::string_view raw = text.substr(key.begin, key.end - key.begin);
        bool equal;
        if (key.escapes) {
            decoded.clear();
            decode_line_string(raw, decoded);
            equal = decoded == name;
        } else {
            equal = raw == name;
        }
        uint32_t value = child + 1;
        // The search goes on after a match so that a later duplicate replaces it: for
        // {"a":1,"a":2} the result is node 4, not node 2.
        if (equal)
            found = value;
        // Stepping over the value's whole subtree keeps names in nested objects from matching.
        child = next_sibling(tree, value);
    }
    return found;
}

std::string line_string(const LineJson& tree, std::string_view text, uint32_t node)
{
    const LineNode& string = tree.nodes[node];
    std::string_view raw = text.substr(string.begin, string.end - string.begin);
    if (!string.escapes)
        return std::string(raw);
    std::string decoded;
    decode_line_string(raw, decoded);
    return decoded;
}

// Expects a number the reader accepted: it looks at the first byte without a length test and
// relies on the grammar already checked.
void write_line_number(BufferedText& out, std::string_view number)
{
    bool integer_form = number.find_first_of(".eE") == std::string_view::npos;
    if (integer_form) {
        const char* end = number.data() + number.size();
        bool fits;
        // The sign picks the type, which gives the full range at both ends: int64_t reaches -2^63
        // and uint64_t 2^64-1. An integer outside it falls through to the double conversion.
        if (number[0] == '-') {
            int64_t value = 0;
            auto [ptr, ec] = std::from_chars(number.data(), end, value);
            fits = ec == std::errc() && ptr == end;
            // JSON forbids leading zeros, so an integer's text is already its shortest form,
            // except for minus zero.
            if (fits && value == 0) {
                out.put('0');
                return;
            }
        } else {
            uint64_t value = 0;
            auto [ptr, ec] = std::from_chars(number.data(), end, value);
            fits = ec == std::errc() && ptr == end;
        }
        if (fits) {
            out.write(number);
            return;
        }
    }
    double value = 0.0;
    auto [ptr, ec] = std::from_chars(number.data(), number.data() + number.size(), value);
    if (ec == std::errc() && std::isfinite(value)) {
        out.write(json_float_text(value));
        return;
    }
    // The parse leaves `value` unset when out of range, so the text has to tell which side was
    // missed: 1e-400 becomes 0.0, while 1e400 is written as it stands.
    if (ec == std::errc::result_out_of_range && number.find_first_of("eE") != std::string_view::npos) {
        // An exponent below a double's range reads as zero; one above it has no double at all.
        size_t e = number.find_first_of("eE");
        bool negative_exponent = e + 1 < number.size() && number[e + 1] == '-';
        if (negative_exponent) {
            out.write(number[0] == '-' ? std::string_view("-0.0") : std::string_view("0.0"));
            return;
        }
    }
    out.write(number);
}

} // namespace orrivale_sync
