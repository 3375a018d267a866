/*
 * Builds compact JSON text by appending to one string. Commas are worked out from a stack with one
 * flag per open container, plus a flag for a key awaiting its value, so callers just issue values
 * in order. Nesting is not checked: each end call must match its begin call, and keys belong in
 * objects.
 */
#include "orrivale-sync/src/lib/json_writer.h"

#include <charconv>
#include <cmath>

namespace orrivale_sync {

void append_json_string(std::string& out, std::string_view text)
{
    static constexpr char hex[] = "0123456789abcdef";
    out += '"';
    size_t run_start = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        if (c >= 0x20 && c != '"' && c != '\\')
            continue;
        // Plain bytes are copied as whole runs, up to the one that needs an escape; the next run
        // starts after it. The append after the loop adds the last run.
        out.append(text.data() + run_start, i - run_start);
        run_start = i + 1;
        switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\b': out += "\\b"; break;
        case '\f': out += "\\f"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        default:
            out += "\\u00";
            out += hex[c >> 4];
            out += hex[c & 0x0f];
        }
    }
    out.append(text.data() + run_start, text.size() - run_start);
    out += '"';
}

std::string json_float_text(double value)
{
    // JSON has no infinity or NaN, so null takes their place.
    if (!std::isfinite(value))
        return "null";
    char buffer[64];
    auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);
    std::string text(buffer, ec == std::errc() ? end : buffer);
    // Exponents are written without "+" and integral values keep a fraction, as the service's
    // own writer does, so a float member never reads back as an integer.
    if (auto plus = text.find("e+"); plus != std::string::npos)
        text.erase(plus + 1, 1);
    // 3 becomes 3.0, while 1e+22, by now 1e22, is left alone because of its exponent.
    if (text.find_first_of(".e") == std::string::npos)
        text += ".0";
    return text;
}

void JsonWriter::before_value()
{
    // The key already wrote any comma needed, so its value only clears the flag. Otherwise the
    // first item in a container sets its flag and later ones put a comma first; at the top level
    // there is no flag and no comma.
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
    // Must run before the push, because the comma belongs to the enclosing container.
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
    // The largest uint64_t has 20 digits, so the conversion cannot run out of room and its error
    // code can be ignored.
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

// An empty list gives [].
JsonWriter& JsonWriter::string_array(const std::vector<std::string>& items)
{
    begin_array();
    for (const auto& item : items)
        string(item);
    return end_array();
}

} // namespace orrivale_sync
