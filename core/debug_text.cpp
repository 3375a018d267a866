/*
 * Writes strings, optional strings and doubles as log text. debug_form first passes the input
 * through decode_lossy, then walks it one scalar at a time and either escapes the scalar or copies
 * its bytes unchanged. The walk checks no bounds and relies on that first step for well-formed
 * UTF-8. float_text is separate and formats through std::to_chars.
 */
#include "core/debug_text.h"

#include "core/unicode.h"

#include <unicode/uchar.h>

#include <charconv>
#include <cmath>
#include <cstdio>

namespace orr {
namespace {

bool is_printable(char32_t c)
{
    switch (u_charType(static_cast<UChar32>(c))) {
    case U_CONTROL_CHAR:
    case U_FORMAT_CHAR:
    case U_LINE_SEPARATOR:
    case U_PARAGRAPH_SEPARATOR:
    case U_SURROGATE:
    case U_PRIVATE_USE_CHAR:
    case U_UNASSIGNED:
        return false;
    default:
        return true;
    }
}

// Decodes one scalar of well-formed UTF-8 at `i` and advances past it.
char32_t next_scalar(std::string_view text, size_t& i)
{
    // The lead byte gives the length, and each continuation byte adds six bits: C3 A9 has length 2
    // and starts as 3, then 3 << 6 | 0x29 gives E9.
    unsigned char lead = static_cast<unsigned char>(text[i]);
    int length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
    char32_t value = length == 1 ? lead : length == 2 ? (lead & 0x1F) : length == 3 ? (lead & 0x0F) : (lead & 0x07);
    for (int k = 1; k < length; ++k)
        value = (value << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
    i += length;
    return value;
}

} // namespace

std::string debug_form(std::string_view raw)
{
    std::string text = decode_lossy(raw);
    std::string out;
    out.reserve(text.size() + 2);
    out.push_back('"');
    size_t i = 0;
    while (i < text.size()) {
        size_t start = i;
        char32_t c = next_scalar(text, i);
        // Each escape uses continue to go straight to the next scalar; falling through to the
        // printable test would write the quote or backslash a second time.
        switch (c) {
        case '"':
            out += "\\\"";
            continue;
        case '\\':
            out += "\\\\";
            continue;
        case '\t':
            out += "\\t";
            continue;
        case '\r':
            out += "\\r";
            continue;
        case '\n':
            out += "\\n";
            continue;
        default:
            break;
        }
        if (is_printable(c)) {
            out.append(text, start, i - start);
        } else {
            char buffer[16];
            std::snprintf(buffer, sizeof buffer, "\\u{%x}", static_cast<unsigned>(c));
            out += buffer;
        }
    }
    out.push_back('"');
    return out;
}

std::string debug_option(const std::optional<std::string>& text)
{
    if (!text)
        return "None";
    return "Some(" + debug_form(*text) + ")";
}

std::string float_text(double value)
{
    if (std::isnan(value))
        return "NaN";
    if (std::isinf(value))
        return value < 0 ? "-inf" : "inf";
    // Fixed form can be long: the largest double has 309 digits before the point, and the tiniest
    // need over 320 after it.
    char buffer[400];
    auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed);
    // to_chars writes no terminating NUL, so result.ptr marks the end of the text.
    return std::string(buffer, result.ptr);
}

} // namespace orr
