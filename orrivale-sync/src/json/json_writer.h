// The compact JSON writer of every request body the collector sends.
//
// Members come out exactly in the order they are written, absent values are written as null by
// the caller, and strings are escaped the one way the service expects: only the quotation mark,
// the backslash and characters below U+0020 (\b \f \n \r \t short, the rest as \u00xx in lower
// case); everything else, DEL and U+2028 included, goes through as its UTF-8 bytes. Floats use
// the shortest text that reads back to the same value ("1.7e9", "1e-7", "0.5"), with ".0" on
// integral values written without exponent; a value that is not finite is written as null. The
// writer never fails; commas are placed for the caller.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orrivale_sync {

class JsonWriter {
public:
    JsonWriter() { m_out.reserve(128); }

    JsonWriter& begin_object();
    JsonWriter& end_object();
    JsonWriter& begin_array();
    JsonWriter& end_array();
    JsonWriter& key(std::string_view name);

    JsonWriter& string(std::string_view text);
    JsonWriter& unsigned_number(uint64_t value);
    JsonWriter& float_number(double value);
    JsonWriter& null();
    JsonWriter& boolean(bool value);

    JsonWriter& optional_string(const std::optional<std::string>& text);
    JsonWriter& optional_unsigned(std::optional<uint64_t> value);
    JsonWriter& optional_float(std::optional<double> value);
    JsonWriter& string_array(const std::vector<std::string>& items);

    const std::string& text() const& { return m_out; }
    std::string take() && { return std::move(m_out); }

private:
    void before_value();

    std::string m_out;
    // One entry per open container: whether a value was already written in it.
    std::vector<bool> m_has_items;
    bool m_after_key = false;
};

// Appends `text` as a JSON string literal (quotes included) with the escaping above. A surrogate
// code point in its three-byte form (decoded from a lone \u escape of a transcript line) is
// written as that \u escape again, so such a line stays JSON when it is rewritten.
void append_json_string(std::string& out, std::string_view text);
// The float text above ("null" when not finite).
std::string json_float_text(double value);

} // namespace orrivale_sync
