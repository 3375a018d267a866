#include "core/json.h"

#include <set>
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
std::string strip_exception_id(std::string text)
{
    if (text.starts_with("[json.exception.")) {
        auto end = text.find("] ");
        if (end != std::string::npos)
            text.erase(0, end + 2);
    }
    return text;
}

// Builds the value through nlohmann's own DOM builder, after checking nesting and repeated keys.
// The parser itself is iterative, so the depth check is what bounds the work on deep input.
template<typename Json>
class CheckingSax {
public:
    using number_integer_t = typename Json::number_integer_t;
    using number_unsigned_t = typename Json::number_unsigned_t;
    using number_float_t = typename Json::number_float_t;
    using string_t = typename Json::string_t;
    using binary_t = typename Json::binary_t;

    CheckingSax(Json& root, const ParseOptions& options, std::vector<std::string>& duplicates)
        : m_dom(root, false)
        , m_options(options)
        , m_duplicates(duplicates)
    {
    }

    bool null() { return m_dom.null(); }
    bool boolean(bool value) { return m_dom.boolean(value); }
    bool number_integer(number_integer_t value) { return m_dom.number_integer(value); }
    bool number_unsigned(number_unsigned_t value) { return m_dom.number_unsigned(value); }
    bool number_float(number_float_t value, const string_t& text) { return m_dom.number_float(value, text); }
    bool string(string_t& value) { return m_dom.string(value); }
    bool binary(binary_t& value) { return m_dom.binary(value); }

    bool start_object(std::size_t size)
    {
        if (!enter())
            return false;
        m_keys.emplace_back();
        return m_dom.start_object(size);
    }

    bool key(string_t& key)
    {
        if (!m_keys.back().insert(key).second) {
            if (m_options.reject_duplicate_keys) {
                m_error = "duplicate field `" + key + "`";
                return false;
            }
            m_duplicates.push_back(key);
        }
        return m_dom.key(key);
    }

    bool end_object()
    {
        m_keys.pop_back();
        --m_depth;
        return m_dom.end_object();
    }

    bool start_array(std::size_t size)
    {
        if (!enter())
            return false;
        return m_dom.start_array(size);
    }

    bool end_array()
    {
        --m_depth;
        return m_dom.end_array();
    }

    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& exception)
    {
        m_error = strip_exception_id(exception.what());
        return false;
    }

    const std::string& error() const { return m_error; }

private:
    bool enter()
    {
        if (++m_depth > m_options.max_depth) {
            m_error = "recursion limit exceeded";
            return false;
        }
        return true;
    }

    nlohmann::detail::json_sax_dom_parser<Json> m_dom;
    const ParseOptions& m_options;
    std::vector<std::string>& m_duplicates;
    std::vector<std::set<std::string>> m_keys;
    std::size_t m_depth = 0;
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
