// Character classes of the redaction rules, over UTF-8 text.
//
// The rules look at Unicode code points: a word character is Alphabetic, a combining mark, a
// decimal digit, connector punctuation or a join control; whitespace is White_Space. ASCII is
// answered from tables; everything else asks ICU. Ill-formed UTF-8 never stops a scan: each
// byte that does not start a well-formed sequence reads as one non-word, non-space character,
// and so does the three-byte form of a surrogate code point (what a decoded JSON string holds
// for a lone \u escape).
// Pure functions, safe on any thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace orrivale_sync::redact {

// A decoded code point and the number of bytes it occupies (at least 1).
struct CodePoint {
    char32_t value;
    size_t length;
};

// The code point that starts at `pos` (pos < text.size()).
CodePoint decode_at(std::string_view text, size_t pos);
// The code point that ends just before `pos` (pos > 0).
CodePoint decode_before(std::string_view text, size_t pos);

bool is_word_code_point(char32_t c);
bool is_space_code_point(char32_t c);

// Word-ness of a non-ASCII character before / at a position.
bool word_before_non_ascii(std::string_view text, size_t pos);
bool word_at_non_ascii(std::string_view text, size_t pos);

// ASCII class tables shared by the scanners.
namespace ascii {
constexpr bool is_alnum(unsigned char c)
{
    return (c >= '0' && c <= '9') || ((c | 0x20) >= 'a' && (c | 0x20) <= 'z');
}
constexpr bool is_upper_or_digit(unsigned char c)
{
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z');
}
constexpr bool is_word(unsigned char c)
{
    return is_alnum(c) || c == '_';
}
constexpr bool is_space(unsigned char c)
{
    return c == ' ' || (c >= 0x09 && c <= 0x0D);
}
} // namespace ascii

// Word-ness of the character before / at a position; the text edges are non-word.
inline bool word_before(std::string_view text, size_t pos)
{
    if (pos == 0)
        return false;
    unsigned char b = static_cast<unsigned char>(text[pos - 1]);
    return b < 0x80 ? ascii::is_word(b) : word_before_non_ascii(text, pos);
}
inline bool word_at(std::string_view text, size_t pos)
{
    if (pos >= text.size())
        return false;
    unsigned char b = static_cast<unsigned char>(text[pos]);
    return b < 0x80 ? ascii::is_word(b) : word_at_non_ascii(text, pos);
}

// Long s (U+017F, C5 BF) and Kelvin sign (U+212A, E2 84 AA): the two non-ASCII characters that
// case-insensitive matching folds onto the letters of the rules. Returns the ASCII letter the
// sequence at `pos` folds to ('s' or 'k') and its length, or 0.
inline size_t folded_letter_at(std::string_view text, size_t pos, char& letter)
{
    auto b = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
    if (pos + 1 < text.size() && b(pos) == 0xC5 && b(pos + 1) == 0xBF) {
        letter = 's';
        return 2;
    }
    if (pos + 2 < text.size() && b(pos) == 0xE2 && b(pos + 1) == 0x84 && b(pos + 2) == 0xAA) {
        letter = 'k';
        return 3;
    }
    return 0;
}

} // namespace orrivale_sync::redact
