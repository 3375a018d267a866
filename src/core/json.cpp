#include "core/json.h"

#include "core/unicode.h"

#include <string>
#include <utility>

namespace orr {

std::string dump_json(const json& value)
{
    return value.dump(-1, ' ', false, json::error_handler_t::replace);
}

std::string dump_json(const ordered_json& value)
{
    return value.dump(-1, ' ', false, ordered_json::error_handler_t::replace);
}

namespace {

template<typename Json>
std::optional<NumberKind> kind_of(const Json& value)
{
    switch (value.type()) {
    case nlohmann::detail::value_t::number_unsigned:
        return NumberKind::Unsigned;
    case nlohmann::detail::value_t::number_integer:
        return NumberKind::Integer;
    case nlohmann::detail::value_t::number_float:
        return NumberKind::Float;
    default:
        return std::nullopt;
    }
}

// nlohmann's messages open with "[json.exception.parse_error.101] "; the rest is the useful part.
// The message quotes the bytes last read, which may be the ill-formed UTF-8 that failed.
std::string strip_exception_id(std::string text)
{
    if (text.starts_with("[json.exception.")) {
        auto end = text.find("] ");
        if (end != std::string::npos)
            text.erase(0, end + 2);
    }
    return decode_lossy(text);
}

// Builds the value while checking nesting and repeated keys. The parser itself is iterative, so
// the depth check is what bounds the work on deep input. A repeated key is found by looking it up
// in the object being built, which costs what inserting it costs anyway.
template<typename Json>
class CheckingSax {
public:
    using number_integer_t = typename Json::number_integer_t;
    using number_unsigned_t = typename Json::number_unsigned_t;
    using number_float_t = typename Json::number_float_t;
    using string_t = typename Json::string_t;
    using binary_t = typename Json::binary_t;

    CheckingSax(Json& root, const ParseOptions& options, std::vector<std::string>& duplicates)
        : m_root(root)
        , m_options(options)
        , m_duplicates(duplicates)
    {
    }

    bool null() { return place(nullptr) != nullptr; }
    bool boolean(bool value) { return place(value) != nullptr; }
    bool number_integer(number_integer_t value) { return place(value) != nullptr; }
    bool number_unsigned(number_unsigned_t value) { return place(value) != nullptr; }
    bool number_float(number_float_t value, const string_t&) { return place(value) != nullptr; }
    bool string(string_t& value) { return place(std::move(value)) != nullptr; }
    bool binary(binary_t& value) { return place(Json::binary(std::move(value))) != nullptr; }

    bool start_object(std::size_t)
    {
        if (!enter())
            return false;
        m_open.push_back(place(Json(nlohmann::detail::value_t::object)));
        return true;
    }

    bool key(string_t& key)
    {
        Json& object = *m_open.back();
        if (object.contains(key)) {
            if (m_options.reject_duplicate_keys) {
                m_error = "duplicate field `" + key + "`";
                return false;
            }
            m_duplicates.push_back(key);
        }
        m_member = &object[key];
        return true;
    }

    bool end_object() { return leave(); }

    bool start_array(std::size_t)
    {
        if (!enter())
            return false;
        m_open.push_back(place(Json(nlohmann::detail::value_t::array)));
        return true;
    }

    bool end_array() { return leave(); }

    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& exception)
    {
        m_error = strip_exception_id(exception.what());
        return false;
    }

    const std::string& error() const { return m_error; }

private:
    // Puts a value where the text has it: the root, the end of the open array, or the member
    // whose key was just read. Containers on m_open never move while they are open, since
    // their parent gains no other element until they close.
    template<typename Value>
    Json* place(Value&& value)
    {
        if (m_open.empty()) {
            m_root = Json(std::forward<Value>(value));
            return &m_root;
        }
        Json& parent = *m_open.back();
        if (parent.is_array()) {
            parent.emplace_back(std::forward<Value>(value));
            return &parent.back();
        }
        *m_member = Json(std::forward<Value>(value));
        return m_member;
    }

    bool enter()
    {
        if (m_open.size() + 1 > m_options.max_depth) {
            m_error = "recursion limit exceeded";
            return false;
        }
        return true;
    }

    bool leave()
    {
        m_open.pop_back();
        return true;
    }

    Json& m_root;
    const ParseOptions& m_options;
    std::vector<std::string>& m_duplicates;
    std::vector<Json*> m_open;
    Json* m_member = nullptr;
    std::string m_error;
};

template<typename Json>
Result<BasicParsedJson<Json>> parse_with(std::string_view text, const ParseOptions& options)
{
    BasicParsedJson<Json> parsed;
    CheckingSax<Json> sax(parsed.value, options, parsed.duplicate_keys);
    bool ok = false;
    try {
        ok = Json::sax_parse(text.begin(), text.end(), &sax, nlohmann::detail::input_format_t::json, true, false);
    } catch (const nlohmann::json::exception& exception) {
        return Error(strip_exception_id(exception.what()));
    }
    if (!ok)
        return Error(sax.error().empty() ? std::string("invalid JSON") : sax.error());
    return parsed;
}

} // namespace

std::optional<NumberKind> number_kind(const json& value) { return kind_of(value); }
std::optional<NumberKind> number_kind(const ordered_json& value) { return kind_of(value); }

Result<ParsedJson> parse_json(std::string_view text, ParseOptions options)
{
    return parse_with<json>(text, options);
}

Result<ParsedOrderedJson> parse_ordered_json(std::string_view text, ParseOptions options)
{
    return parse_with<ordered_json>(text, options);
}

} // namespace orr
