// A plain recursive reading of RFC 8259, written for the tests from the grammar alone, to judge
// the collector's own line reader and what the redaction writes: any number the grammar allows,
// any \u escape, duplicate member names kept. Decoded strings replace a lone surrogate by U+FFFD.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace json_reference {

// Turns a whole JSON text into a tree of Value nodes, or into nothing if any byte breaks the
// grammar, and lists the strings of such a tree. parse() runs one Parser, whose document() calls
// value(), which calls itself for members and elements and string() for names and text. They share
// the cursor i: each moves it past what it accepts, and a failure at any depth travels up as
// nullopt and ends the parse. all_strings() walks the finished tree and calls parse() again on
// each string it meets.
struct Value {
    enum class Kind { Null, Boolean, Number, String, Array, Object };
    Kind kind = Kind::Null;
    std::string text; // a string's decoded text, a number's or literal's text
    // Value is still incomplete here, which std::vector allows for its element type, so a node can
    // own its children without pointers.
    std::vector<std::pair<std::string, Value>> members;
    std::vector<Value> elements;
};

namespace detail {

// cp must be at most 0x10FFFF and no surrogate, which string() ensures before the call. The longer
// forms put the top bits in the lead byte and six bits in each byte after it: 0x20AC gives E2, 82,
// AC.
inline void append_utf8(std::string& out, unsigned cp)
{
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

class Parser {
public:
    explicit Parser(std::string_view s)
        : s(s)
    {
    }

    std::optional<Value> document()
    {
        ws();
        auto v = value();
        ws();
        // Text left over after the value fails the parse. This is also what refuses 01 and nullx,
        // where value() stops after 0 and null and leaves the rest unread.
        if (!v || i != s.size())
            return std::nullopt;
        return v;
    }

private:
    // Only a view, so the text must live as long as the parser; the returned Value holds its own
    // copies and may outlive both.
    std::string_view s;
    size_t i = 0;

    bool more() const { return i < s.size(); }
    // Call it only after more(), since operator[] of a string_view does not check the index.
    char c() const { return s[i]; }
    void ws()
    {
        while (more() && (c() == ' ' || c() == '\t' || c() == '\n' || c() == '\r'))
            ++i;
    }

    std::optional<Value> value()
    {
        if (!more())
            return std::nullopt;
        Value v;
        if (c() == '{') {
            ++i;
            v.kind = Value::Kind::Object;
            ws();
            // The empty object is settled before the loop, because the loop wants a name after
            // every comma: {"a":1,} fails when string() meets the closing brace.
            if (more() && c() == '}') {
                ++i;
                return v;
            }
            while (true) {
                ws();
                auto name = string();
                if (!name)
                    return std::nullopt;
                ws();
                if (!more() || c() != ':')
                    return std::nullopt;
                ++i;
                ws();
                auto member = value();
                if (!member)
                    return std::nullopt;
                v.members.emplace_back(std::move(*name), std::move(*member));
                ws();
                if (more() && c() == ',') {
                    ++i;
                    continue;
                }
                if (more() && c() == '}') {
                    ++i;
                    return v;
                }
                return std::nullopt;
            }
        }
        if (c() == '[') {
            ++i;
            v.kind = Value::Kind::Array;
            ws();
            if (more() && c() == ']') {
                ++i;
                return v;
            }
            while (true) {
                ws();
                auto element = value();
                if (!element)
                    return std::nullopt;
                v.elements.push_back(std::move(*element));
                ws();
                if (more() && c() == ',') {
                    ++i;
                    continue;
                }
                if (more() && c() == ']') {
                    ++i;
                    return v;
                }
                return std::nullopt;
            }
        }
        if (c() == '"') {
            auto text = string();
            if (!text)
                return std::nullopt;
            v.kind = Value::Kind::String;
            v.text = std::move(*text);
            return v;
        }
        // Near the end of the text substr() gives a shorter piece, so a cut-off word such as tru
        // just compares unequal.
        for (const char* word : { "true", "false", "null" }) {
            std::string_view w(word);
            if (s.substr(i, w.size()) == w) {
                i += w.size();
                v.kind = w == "null" ? Value::Kind::Null : Value::Kind::Boolean;
                v.text = std::string(w);
                return v;
            }
        }
        // Whatever is left can only be a number; any other character ends with digits() returning
        // 0 and so with nullopt.
        size_t start = i;
        if (more() && c() == '-')
            ++i;
        auto digits = [&] {
            size_t from = i;
            while (more() && c() >= '0' && c() <= '9')
                ++i;
            return i - from;
        };
        if (more() && c() == '0')
            ++i;
        else if (digits() == 0)
            return std::nullopt;
        if (more() && c() == '.') {
            ++i;
            if (digits() == 0)
                return std::nullopt;
        }
        if (more() && (c() == 'e' || c() == 'E')) {
            ++i;
            if (more() && (c() == '+' || c() == '-'))
                ++i;
            if (digits() == 0)
                return std::nullopt;
        }
        v.kind = Value::Kind::Number;
        // The spelling is kept and nothing is converted, so 1e400 or a long fraction loses neither
        // range nor precision.
        v.text = std::string(s.substr(start, i - start));
        return v;
    }

    std::optional<unsigned> hex4()
    {
        if (i + 4 > s.size())
            return std::nullopt;
        unsigned v = 0;
        for (int k = 0; k < 4; ++k) {
            // A bad digit returns with i already past it, so a caller that wants to go on must
            // restore i itself.
            char h = s[i++];
            v <<= 4;
            if (h >= '0' && h <= '9')
                v |= static_cast<unsigned>(h - '0');
            else if (h >= 'a' && h <= 'f')
                v |= static_cast<unsigned>(h - 'a' + 10);
            else if (h >= 'A' && h <= 'F')
                v |= static_cast<unsigned>(h - 'A' + 10);
            else
                return std::nullopt;
        }
        return v;
    }

    // Well-formed UTF-8 of one character at i; returns its length or 0.
    size_t utf8() const
    {
        // Past the end this gives 0, which lies in none of the ranges below, so a sequence cut off
        // by the end of the text returns 0.
        auto b = [&](size_t k) { return i + k < s.size() ? static_cast<unsigned char>(s[i + k]) : 0u; };
        unsigned b0 = b(0);
        auto in = [](unsigned x, unsigned lo, unsigned hi) { return x >= lo && x <= hi; };
        if (in(b0, 0xC2, 0xDF))
            return in(b(1), 0x80, 0xBF) ? 2 : 0;
        // The narrower second byte refuses overlong forms here and after F0; after ED it refuses
        // surrogates, and after F4 anything above U+10FFFF.
        if (b0 == 0xE0)
            return in(b(1), 0xA0, 0xBF) && in(b(2), 0x80, 0xBF) ? 3 : 0;
        if (in(b0, 0xE1, 0xEC) || in(b0, 0xEE, 0xEF))
            return in(b(1), 0x80, 0xBF) && in(b(2), 0x80, 0xBF) ? 3 : 0;
        if (b0 == 0xED)
            return in(b(1), 0x80, 0x9F) && in(b(2), 0x80, 0xBF) ? 3 : 0;
        if (b0 == 0xF0)
            return in(b(1), 0x90, 0xBF) && in(b(2), 0x80, 0xBF) && in(b(3), 0x80, 0xBF) ? 4 : 0;
        if (in(b0, 0xF1, 0xF3))
            return in(b(1), 0x80, 0xBF) && in(b(2), 0x80, 0xBF) && in(b(3), 0x80, 0xBF) ? 4 : 0;
        if (b0 == 0xF4)
            return in(b(1), 0x80, 0x8F) && in(b(2), 0x80, 0xBF) && in(b(3), 0x80, 0xBF) ? 4 : 0;
        return 0;
    }

    std::optional<std::string> string()
    {
        if (!more() || c() != '"')
            return std::nullopt;
        ++i;
        std::string out;
        while (true) {
            if (!more())
                return std::nullopt;
            // Through unsigned char, because a plain char may be signed; bytes from 0x80 up would
            // then be negative and be refused as control characters.
            unsigned char ch = static_cast<unsigned char>(c());
            if (ch == '"') {
                ++i;
                return out;
            }
            if (ch < 0x20)
                return std::nullopt;
            if (ch >= 0x80) {
                size_t n = utf8();
                if (n == 0)
                    return std::nullopt;
                out.append(s.substr(i, n));
                i += n;
                continue;
            }
            if (ch != '\\') {
                out += static_cast<char>(ch);
                ++i;
                continue;
            }
            ++i;
            if (!more())
                return std::nullopt;
            char e = c();
            ++i;
            switch (e) {
            case '"':
                out += '"';
                break;
            case '\\':
                out += '\\';
                break;
            case '/':
                out += '/';
                break;
            case 'b':
                out += '\b';
                break;
            case 'f':
                out += '\f';
                break;
            case 'n':
                out += '\n';
                break;
            case 'r':
                out += '\r';
                break;
            case 't':
                out += '\t';
                break;
            case 'u': {
                auto unit = hex4();
                if (!unit)
                    return std::nullopt;
                unsigned cp = *unit;
                if (cp >= 0xD800 && cp <= 0xDBFF && s.substr(i, 2) == "\\u") {
                    size_t back = i;
                    i += 2;
                    auto low = hex4();
                    if (low && *low >= 0xDC00 && *low <= 0xDFFF)
                        cp = 0x10000 + ((cp - 0xD800) << 10) + (*low - 0xDC00);
                    else
                        i = back;
                }
                // Catches a high surrogate that found no partner and a low one that came first;
                // append_utf8() would turn either into ill-formed UTF-8.
                if (cp >= 0xD800 && cp <= 0xDFFF)
                    cp = 0xFFFD;
                append_utf8(out, cp);
                break;
            }
            default:
                return std::nullopt;
            }
        }
    }
};

} // namespace detail

// An engaged result may hold Kind::Null, which is the text null; nullopt means the text is not
// JSON.
inline std::optional<Value> parse(std::string_view text)
{
    return detail::Parser(text).document();
}

// Every member name and string value, in document order; a string that is itself JSON text also
// gives the strings inside it, to any depth.
inline void all_strings(const Value& v, std::vector<std::string>& out)
{
    // The string is listed as it stands before the strings found inside it. The recursion ends
    // because decoded text is at least two bytes shorter than its quoted source; a string such as
    // 12 parses as a number and adds nothing more.
    auto text = [&](const std::string& s) {
        out.push_back(s);
        if (auto nested = parse(s))
            all_strings(*nested, out);
    };
    switch (v.kind) {
    case Value::Kind::String:
        text(v.text);
        break;
    case Value::Kind::Array:
        for (const auto& e : v.elements)
            all_strings(e, out);
        break;
    case Value::Kind::Object:
        for (const auto& [name, member] : v.members) {
            text(name);
            all_strings(member, out);
        }
        break;
    default:
        break;
    }
}

} // namespace json_reference
