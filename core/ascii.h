// ASCII character classes and case folding, for protocol text: schemes, hosts, header and
// parameter names, media types, key names.
//
// Only the 26 letters A-Z fold; every other byte, UTF-8 sequences included, is left as it is, so
// the result never depends on a locale (std::tolower does). Pure functions; any thread.
#pragma once

#include <string>
#include <string_view>

namespace orr {

constexpr bool is_ascii_upper(char c)
{
    return c >= 'A' && c <= 'Z';
}
constexpr bool is_ascii_lower(char c)
{
    return c >= 'a' && c <= 'z';
}
constexpr bool is_ascii_alpha(char c)
{
    return is_ascii_upper(c) || is_ascii_lower(c);
}
constexpr bool is_ascii_digit(char c)
{
    return c >= '0' && c <= '9';
}
constexpr bool is_ascii_alphanumeric(char c)
{
    return is_ascii_alpha(c) || is_ascii_digit(c);
}
constexpr bool is_ascii_hex_digit(char c)
{
    return is_ascii_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

constexpr char ascii_lower(char c)
{
    return is_ascii_upper(c) ? static_cast<char>(c - 'A' + 'a') : c;
}

// A copy with A-Z folded to a-z.
inline std::string ascii_lowercase(std::string_view text)
{
    std::string out(text);
    for (char& c : out)
        c = ascii_lower(c);
    return out;
}

// Whether the two texts are equal once A-Z are folded.
constexpr bool equals_ignoring_ascii_case(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i) {
        if (ascii_lower(a[i]) != ascii_lower(b[i]))
            return false;
    }
    return true;
}

constexpr bool starts_with_ignoring_ascii_case(std::string_view text, std::string_view prefix)
{
    return text.size() >= prefix.size() && equals_ignoring_ascii_case(text.substr(0, prefix.size()), prefix);
}

} // namespace orr
