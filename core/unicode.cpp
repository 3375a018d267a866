#include "core/unicode.h"

#include <bit>
#include <cstdint>
#include <cstring>

namespace orr {

namespace {

constexpr char32_t invalid_unit = 0xFFFFFFFF;

struct Unit {
    char32_t code_point; // invalid_unit for a maximal subpart of an ill-formed sequence
    std::size_t length;
};

// The end of the run of ASCII bytes from `at`, eight bytes at a time.
std::size_t ascii_run_end(std::string_view bytes, std::size_t at)
{
    while (at + 8 <= bytes.size()) {
        std::uint64_t word;
        std::memcpy(&word, bytes.data() + at, 8);
        if (word & 0x8080808080808080ull)
            break;
        at += 8;
    }
    while (at < bytes.size() && static_cast<std::uint8_t>(bytes[at]) < 0x80)
        ++at;
    return at;
}

// Reads the unit at `at`: one well-formed sequence, or the maximal subpart of an ill-formed one
// (the longest prefix that could still start a well-formed sequence, at least one byte), following
// the table of well-formed byte sequences in the Unicode standard.
Unit next_unit(std::string_view text, std::size_t at)
{
    auto byte = [&](std::size_t i) { return static_cast<std::uint8_t>(text[i]); };
    std::uint8_t lead = byte(at);
    if (lead < 0x80)
        return { lead, 1 };

    std::size_t length;
    std::uint8_t second_low = 0x80, second_high = 0xBF;
    char32_t value;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        value = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        value = lead & 0x0F;
        if (lead == 0xE0)
            second_low = 0xA0;
        else if (lead == 0xED)
            second_high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        value = lead & 0x07;
        if (lead == 0xF0)
            second_low = 0x90;
        else if (lead == 0xF4)
            second_high = 0x8F;
    } else {
        return { invalid_unit, 1 };
    }

    std::size_t taken = 1;
    while (taken < length) {
        if (at + taken >= text.size())
            return { invalid_unit, taken };
        std::uint8_t next = byte(at + taken);
        std::uint8_t low = taken == 1 ? second_low : 0x80;
        std::uint8_t high = taken == 1 ? second_high : 0xBF;
        if (next < low || next > high)
            return { invalid_unit, taken };
        value = (value << 6) | (next & 0x3F);
        ++taken;
    }
    return { value, length };
}

} // namespace

bool is_white_space(char32_t c)
{
    switch (c) {
    case 0x0009:
    case 0x000A:
    case 0x000B:
    case 0x000C:
    case 0x000D:
    case 0x0020:
    case 0x0085:
    case 0x00A0:
    case 0x1680:
    case 0x2000:
    case 0x2001:
    case 0x2002:
    case 0x2003:
    case 0x2004:
    case 0x2005:
    case 0x2006:
    case 0x2007:
    case 0x2008:
    case 0x2009:
    case 0x200A:
    case 0x2028:
    case 0x2029:
    case 0x202F:
    case 0x205F:
    case 0x3000:
        return true;
    default:
        return false;
    }
}

std::string_view trim_white_space_start(std::string_view text)
{
    std::size_t at = 0;
    while (at < text.size()) {
        Unit unit = next_unit(text, at);
        if (unit.code_point == invalid_unit || !is_white_space(unit.code_point))
            break;
        at += unit.length;
    }
    return text.substr(at);
}

std::string_view trim_white_space_end(std::string_view text)
{
    // Walks forward so that an ill-formed tail is never misread from its last byte.
    std::size_t end = 0;
    std::size_t at = 0;
    while (at < text.size()) {
        Unit unit = next_unit(text, at);
        at += unit.length;
        if (unit.code_point == invalid_unit || !is_white_space(unit.code_point))
            end = at;
    }
    return text.substr(0, end);
}

std::string_view trim_white_space(std::string_view text)
{
    return trim_white_space_end(trim_white_space_start(text));
}

std::size_t count_scalars(std::string_view utf8)
{
    std::size_t count = 0;
    for (std::size_t at = 0; at < utf8.size(); ++count) {
        auto lead = static_cast<std::uint8_t>(utf8[at]);
        at += lead < 0x80 ? 1 : next_unit(utf8, at).length;
    }
    return count;
}

std::string_view take_scalars(std::string_view utf8, std::size_t count)
{
    std::size_t at = 0;
    for (std::size_t taken = 0; taken < count && at < utf8.size(); ++taken) {
        auto lead = static_cast<std::uint8_t>(utf8[at]);
        at += lead < 0x80 ? 1 : next_unit(utf8, at).length;
    }
    return utf8.substr(0, at);
}

std::string decode_lossy(std::string_view bytes)
{
    // Copies well-formed runs whole; only the bad subparts are rewritten.
    std::string out;
    out.reserve(bytes.size());
    std::size_t run_start = 0;
    std::size_t at = 0;
    while ((at = ascii_run_end(bytes, at)) < bytes.size()) {
        Unit unit = next_unit(bytes, at);
        if (unit.code_point == invalid_unit) {
            out.append(bytes.substr(run_start, at - run_start));
            out.append("\xEF\xBF\xBD");
            run_start = at + unit.length;
        }
        at += unit.length;
    }
    out.append(bytes.substr(run_start));
    return out;
}

bool is_valid_utf8(std::string_view bytes)
{
    // The table of well-formed byte sequences, checked in place: this runs over every byte of
    // every transcript twice, so it neither decodes nor measures ill-formed subparts.
    const auto* p = reinterpret_cast<const std::uint8_t*>(bytes.data());
    const auto* const end = p + bytes.size();
    auto continuation = [](std::uint8_t c) { return (c & 0xC0) == 0x80; };
    while (p < end) {
        // ASCII eight bytes at a time, up to the first byte that is not.
        while (end - p >= 8) {
            std::uint64_t word;
            std::memcpy(&word, p, 8);
            if (std::uint64_t high = word & 0x8080808080808080ull) {
                if constexpr (std::endian::native == std::endian::little)
                    p += std::countr_zero(high) / 8;
                else
                    p += std::countl_zero(high) / 8;
                break;
            }
            p += 8;
        }
        if (p == end)
            break;
        const std::uint8_t lead = *p;
        if (lead < 0x80) {
            ++p;
        } else if (lead < 0xC2) {
            return false;
        } else if (lead < 0xE0) {
            if (end - p < 2 || !continuation(p[1]))
                return false;
            p += 2;
        } else if (lead < 0xF0) {
            if (end - p < 3 || !continuation(p[1]) || !continuation(p[2]))
                return false;
            if ((lead == 0xE0 && p[1] < 0xA0) || (lead == 0xED && p[1] > 0x9F))
                return false; // overlong, or a surrogate
            p += 3;
        } else if (lead < 0xF5) {
            if (end - p < 4 || !continuation(p[1]) || !continuation(p[2]) || !continuation(p[3]))
                return false;
            if ((lead == 0xF0 && p[1] < 0x90) || (lead == 0xF4 && p[1] > 0x8F))
                return false; // overlong, or beyond U+10FFFF
            p += 4;
        } else {
            return false;
        }
    }
    return true;
}

void append_utf8(std::string& out, char32_t c)
{
    if ((c >= 0xD800 && c <= 0xDFFF) || c > 0x10FFFF)
        c = 0xFFFD;
    if (c < 0x80) {
        out.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (c >> 6)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (c >> 12)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (c >> 18)));
        out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
}

} // namespace orr
