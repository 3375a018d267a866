#include "orrivale-sync/json/json_writer.h"

#include <algorithm>
#include <charconv>
#include <cmath>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace orrivale_sync {

namespace {

#if defined(__SSE2__)
// The bytes of a block that need an escape: quotation marks, backslashes, bytes below U+0020, and
// 0xED lead bytes (which may start the three-byte form of a lone surrogate).
unsigned special_mask(__m128i block)
{
    const __m128i quote = _mm_set1_epi8('"');
    const __m128i backslash = _mm_set1_epi8('\\');
    const __m128i lead = _mm_set1_epi8(static_cast<char>(0xED));
    const __m128i bias = _mm_set1_epi8(static_cast<char>(0x80));
    const __m128i below_space = _mm_set1_epi8(static_cast<char>(0x20 ^ 0x80));
    // Unsigned "below 0x20" as a signed compare of the biased bytes.
    __m128i control = _mm_cmplt_epi8(_mm_xor_si128(block, bias), below_space);
    __m128i special = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(block, quote), _mm_cmpeq_epi8(block, backslash)),
        _mm_or_si128(_mm_cmpeq_epi8(block, lead), control));
    return static_cast<unsigned>(_mm_movemask_epi8(special));
}
#endif

} // namespace

// The escape of each byte below U+0020, the quotation mark and the backslash.
struct EscapeTable {
    char text[256][7];
    unsigned char length[256];

    constexpr EscapeTable()
        : text {}
        , length {}
    {
        constexpr char hex[] = "0123456789abcdef";
        for (int c = 0; c < 0x20; ++c) {
            const char* s = nullptr;
            switch (c) {
            case '\b':
                s = "\\b";
                break;
            case '\f':
                s = "\\f";
                break;
            case '\n':
                s = "\\n";
                break;
            case '\r':
                s = "\\r";
                break;
            case '\t':
                s = "\\t";
                break;
            default:
                break;
            }
            if (s) {
                text[c][0] = s[0];
                text[c][1] = s[1];
                length[c] = 2;
            } else {
                const char u[] = { '\\', 'u', '0', '0', hex[c >> 4], hex[c & 0xF] };
                for (int i = 0; i < 6; ++i)
                    text[c][i] = u[i];
                length[c] = 6;
            }
        }
        text['"'][0] = '\\';
        text['"'][1] = '"';
        length['"'] = 2;
        text['\\'][0] = '\\';
        text['\\'][1] = '\\';
        length['\\'] = 2;
    }
};

constexpr EscapeTable kEscapes;

size_t byte_run_length(std::string_view text, size_t pos, char byte)
{
    size_t i = pos;
#if defined(__SSE2__)
    const __m128i wanted = _mm_set1_epi8(byte);
    while (i + 16 <= text.size()) {
        __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text.data() + i));
        unsigned other = ~static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(block, wanted))) & 0xFFFFu;
        if (other != 0)
            return i + static_cast<unsigned>(__builtin_ctz(other)) - pos;
        i += 16;
    }
#endif
    while (i < text.size() && text[i] == byte)
        ++i;
    return i - pos;
}

namespace {

// Writes `count` escaped backslashes (two each).
void write_backslashes(BufferedText& out, size_t count)
{
    size_t bytes = count * 2;
    while (bytes > 0) {
        size_t piece = std::min<size_t>(bytes, 2048);
        char* w = out.room(piece);
        std::memset(w, '\\', piece);
        out.commit(w + piece);
        bytes -= piece;
    }
}

// Writes the escape of the byte at `i` (one that special_mask marks) at `w`; returns the new
// write position and moves `i` past what it consumed.
char* write_escape(std::string_view text, size_t& i, char* w)
{
    static constexpr char hex[] = "0123456789abcdef";
    unsigned char c = static_cast<unsigned char>(text[i]);
    if (c == 0xED) {
        // ED A0..BF xx is a surrogate code point, which only a string decoded from a lone \u
        // escape holds; it goes back out as that escape. ED 80..9F xx is a plain character.
        unsigned char second = i + 1 < text.size() ? static_cast<unsigned char>(text[i + 1]) : 0;
        if (second >= 0xA0 && second <= 0xBF && i + 2 < text.size()) {
            unsigned unit = 0xD000 | ((second & 0x3Fu) << 6) | (static_cast<unsigned char>(text[i + 2]) & 0x3Fu);
            const char escape[] = { '\\', 'u', hex[(unit >> 12) & 0xF], hex[(unit >> 8) & 0xF], hex[(unit >> 4) & 0xF],
                hex[unit & 0xF] };
            std::memcpy(w, escape, sizeof escape);
            i += 3;
            return w + sizeof escape;
        }
        *w = static_cast<char>(c);
        ++i;
        return w + 1;
    }
    std::memcpy(w, kEscapes.text[c], 6);
    ++i;
    return w + kEscapes.length[c];
}

} // namespace

void write_json_string(BufferedText& out, std::string_view text)
{
    out.put('"');
    size_t i = 0;
#if defined(__SSE2__)
    // Sixteen bytes are copied ahead at once and the write position moves only over the plain
    // ones, so an escape costs no call. A block advances the output by at most 21 bytes (15 plain
    // bytes and a six-byte escape).
    constexpr size_t kBlocks = 64;
    constexpr size_t kAhead = 24 * kBlocks + 16;
    while (i + 16 <= text.size()) {
        char* w = out.room(kAhead);
        for (size_t blocks = 0; blocks < kBlocks && i + 16 <= text.size(); ++blocks) {
            __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text.data() + i));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(w), block);
            unsigned mask = special_mask(block);
            if (mask == 0) {
                w += 16;
                i += 16;
                continue;
            }
            unsigned plain = static_cast<unsigned>(__builtin_ctz(mask));
            w += plain;
            i += plain;
            if (text[i] == '\\' && i + 1 < text.size() && text[i + 1] == '\\') {
                size_t run = byte_run_length(text, i, '\\');
                out.commit(w);
                write_backslashes(out, run);
                i += run;
                w = out.room(kAhead);
                continue;
            }
            w = write_escape(text, i, w);
        }
        out.commit(w);
    }
#endif
    // Fewer than sixteen bytes are left (or no SSE2): one byte at a time, each escape at most
    // six bytes.
    while (i < text.size()) {
        size_t piece = std::min<size_t>(text.size() - i, 16);
        size_t stop = i + piece;
        char* w = out.room(piece * 6);
        while (i < stop) {
            auto c = static_cast<unsigned char>(text[i]);
            if (kEscapes.length[c] == 0 && c != 0xED) {
                *w++ = static_cast<char>(c);
                ++i;
            } else {
                w = write_escape(text, i, w);
            }
        }
        out.commit(w);
    }
    out.put('"');
}

void append_json_string(std::string& out, std::string_view text)
{
    BufferedText buffered(out);
    write_json_string(buffered, text);
}

std::string json_float_text(double value)
{
    if (!std::isfinite(value))
        return "null";
    char buffer[64];
    auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);
    std::string text(buffer, ec == std::errc() ? end : buffer);
    // The exponent is written in its shortest form ("1.7e9", "1e-7": no "+", no leading zeros)
    // and integral values keep a fraction, so a float member never reads back as an integer.
    if (size_t e = text.find('e'); e != std::string::npos) {
        size_t digits = e + 1;
        if (digits < text.size() && text[digits] == '+')
            text.erase(digits, 1);
        else if (digits < text.size() && text[digits] == '-')
            ++digits;
        size_t zeros = 0;
        while (digits + zeros + 1 < text.size() && text[digits + zeros] == '0')
            ++zeros;
        text.erase(digits, zeros);
    } else if (text.find('.') == std::string::npos) {
        text += ".0";
    }
    return text;
}

void JsonWriter::before_value()
{
    if (m_after_key) {
        m_after_key = false;
        return;
    }
    if (!m_has_items.empty()) {
        if (m_has_items.back())
            m_out += ',';
        m_has_items.back() = true;
    }
}

JsonWriter& JsonWriter::begin_object()
{
    before_value();
    m_out += '{';
    m_has_items.push_back(false);
    return *this;
}

JsonWriter& JsonWriter::end_object()
{
    m_out += '}';
    m_has_items.pop_back();
    return *this;
}

JsonWriter& JsonWriter::begin_array()
{
    before_value();
    m_out += '[';
    m_has_items.push_back(false);
    return *this;
}

JsonWriter& JsonWriter::end_array()
{
    m_out += ']';
    m_has_items.pop_back();
    return *this;
}

JsonWriter& JsonWriter::key(std::string_view name)
{
    before_value();
    append_json_string(m_out, name);
    m_out += ':';
    m_after_key = true;
    return *this;
}

JsonWriter& JsonWriter::string(std::string_view text)
{
    before_value();
    append_json_string(m_out, text);
    return *this;
}

JsonWriter& JsonWriter::unsigned_number(uint64_t value)
{
    before_value();
    char buffer[24];
    auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);
    (void)ec;
    m_out.append(buffer, end);
    return *this;
}

JsonWriter& JsonWriter::float_number(double value)
{
    before_value();
    m_out += json_float_text(value);
    return *this;
}

JsonWriter& JsonWriter::null()
{
    before_value();
    m_out += "null";
    return *this;
}

JsonWriter& JsonWriter::boolean(bool value)
{
    before_value();
    m_out += value ? "true" : "false";
    return *this;
}

JsonWriter& JsonWriter::optional_string(const std::optional<std::string>& text)
{
    return text ? string(*text) : null();
}

JsonWriter& JsonWriter::optional_unsigned(std::optional<uint64_t> value)
{
    return value ? unsigned_number(*value) : null();
}

JsonWriter& JsonWriter::optional_float(std::optional<double> value)
{
    return value ? float_number(*value) : null();
}

JsonWriter& JsonWriter::string_array(const std::vector<std::string>& items)
{
    begin_array();
    for (const auto& item : items)
        string(item);
    return end_array();
}

} // namespace orrivale_sync
