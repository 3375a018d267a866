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

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orrivale_sync {

class JsonWriter {
public:
    JsonWriter() { m_out.reserve(128); }
    // Writes into `buffer`, emptied first, whose room is reused.
    explicit JsonWriter(std::string&& buffer)
        : m_out(std::move(buffer))
    {
        m_out.clear();
    }
    // Room for a text of about `bytes`, so that a large body is not copied as it grows.
    void reserve(size_t bytes) { m_out.reserve(bytes); }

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

// Output that gathers small writes in a fixed buffer before they reach the string: writers that
// put out many short pieces (punctuation, escapes) call the string far less often.
class BufferedText {
public:
    explicit BufferedText(std::string& out)
        : m_out(out)
    {
    }
    ~BufferedText() { flush(); }
    BufferedText(const BufferedText&) = delete;
    BufferedText& operator=(const BufferedText&) = delete;

    void put(char c)
    {
        if (m_used == sizeof m_buffer)
            flush();
        m_buffer[m_used++] = c;
    }
    void write(const char* data, size_t length)
    {
        if (length > sizeof m_buffer - m_used) {
            flush();
            if (length >= sizeof m_buffer / 2) {
                m_out.append(data, length);
                return;
            }
        }
        std::memcpy(m_buffer + m_used, data, length);
        m_used += length;
    }
    void write(std::string_view text) { write(text.data(), text.size()); }
    // Room for `length` bytes (at most half the buffer) to be written directly, then commit()
    // with the end of what was written.
    char* room(size_t length)
    {
        if (length > sizeof m_buffer - m_used)
            flush();
        return m_buffer + m_used;
    }
    void commit(char* end) { m_used = static_cast<size_t>(end - m_buffer); }
    void flush()
    {
        m_out.append(m_buffer, m_used);
        m_used = 0;
    }

private:
    std::string& m_out;
    char m_buffer[4096];
    size_t m_used = 0;
};

// Writes `text` as a JSON string literal (quotes included) with the escaping above.
void write_json_string(BufferedText& out, std::string_view text);

// How many bytes from `pos` on equal `byte`. JSON text held in strings nested in strings gathers
// long runs of backslashes (each level doubles them); they are crossed a block at a time.
size_t byte_run_length(std::string_view text, size_t pos, char byte);

// Appends `text` as a JSON string literal (quotes included) with the escaping above. A surrogate
// code point in its three-byte form (decoded from a lone \u escape of a transcript line) is
// written as that \u escape again, so such a line stays JSON when it is rewritten.
void append_json_string(std::string& out, std::string_view text);
// The float text above ("null" when not finite).
std::string json_float_text(double value);

} // namespace orrivale_sync
