#include "orrivale-sync/redact/text_classes.h"

#include <unicode/uchar.h>

namespace orrivale_sync::redact {

namespace {

constexpr char32_t kReplacement = 0xFFFD;

unsigned char byte_at(std::string_view text, size_t i)
{
    return static_cast<unsigned char>(text[i]);
}

bool is_continuation(unsigned char b)
{
    return (b & 0xC0) == 0x80;
}

} // namespace

CodePoint decode_at(std::string_view text, size_t pos)
{
    unsigned char b0 = byte_at(text, pos);
    if (b0 < 0x80)
        return { b0, 1 };
    size_t need;
    char32_t value;
    char32_t min;
    if (b0 >= 0xC2 && b0 <= 0xDF) {
        need = 1;
        value = b0 & 0x1F;
        min = 0x80;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
        need = 2;
        value = b0 & 0x0F;
        min = 0x800;
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
        need = 3;
        value = b0 & 0x07;
        min = 0x10000;
    } else {
        return { kReplacement, 1 };
    }
    if (pos + need >= text.size())
        return { kReplacement, 1 };
    for (size_t i = 1; i <= need; ++i) {
        unsigned char b = byte_at(text, pos + i);
        if (!is_continuation(b))
            return { kReplacement, 1 };
        value = (value << 6) | (b & 0x3F);
    }
    // A surrogate's three-byte form stands for itself: a decoded JSON string holds one where its
    // line had a lone \u escape, and the pattern engine counts it as one (non-word) character.
    if (value < min || value > 0x10FFFF)
        return { kReplacement, 1 };
    return { value, need + 1 };
}

CodePoint decode_before(std::string_view text, size_t pos)
{
    unsigned char last = byte_at(text, pos - 1);
    if (last < 0x80)
        return { last, 1 };
    // Walk back over at most three continuation bytes to a lead byte, then check that the
    // sequence decoded forward ends exactly at `pos`.
    size_t start = pos - 1;
    size_t steps = 0;
    while (start > 0 && is_continuation(byte_at(text, start)) && steps < 3) {
        --start;
        ++steps;
    }
    CodePoint forward = decode_at(text, start);
    if (forward.length > 1 && start + forward.length == pos)
        return forward;
    return { kReplacement, 1 };
}

bool is_word_code_point(char32_t c)
{
    if (c < 0x80)
        return ascii::is_word(static_cast<unsigned char>(c));
    UChar32 u = static_cast<UChar32>(c);
    if (u_hasBinaryProperty(u, UCHAR_ALPHABETIC) || u_hasBinaryProperty(u, UCHAR_JOIN_CONTROL))
        return true;
    return (U_GET_GC_MASK(u) & (U_GC_M_MASK | U_GC_ND_MASK | U_GC_PC_MASK)) != 0;
}

bool is_space_code_point(char32_t c)
{
    if (c < 0x80)
        return ascii::is_space(static_cast<unsigned char>(c));
    return u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_WHITE_SPACE);
}

bool word_before_non_ascii(std::string_view text, size_t pos)
{
    return is_word_code_point(decode_before(text, pos).value);
}

bool word_at_non_ascii(std::string_view text, size_t pos)
{
    return is_word_code_point(decode_at(text, pos).value);
}

} // namespace orrivale_sync::redact
