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

namespace detail {

std::string reader_message(std::string_view what)
{
    // nlohmann's messages open with "[json.exception.parse_error.101] "; the rest is the useful
    // part. It quotes the bytes last read, which may be the ill-formed UTF-8 that failed.
    if (what.starts_with("[json.exception.")) {
        auto end = what.find("] ");
        if (end != std::string_view::npos)
            what.remove_prefix(end + 2);
    }
    return decode_lossy(what);
}

std::optional<std::string> refused_outside_the_value(std::string_view text, bool parsed)
{
    if (!parsed)
        return text.starts_with("\xEF\xBB\xBF")
            ? std::optional<std::string>("parse error at byte 1: a byte order mark is not JSON")
            : std::nullopt;
    // Inside the value a raw NUL already failed (it may stand in a string only escaped), so one
    // found now lies after the value.
    auto nul = text.find('\0');
    if (nul == std::string_view::npos)
        return std::nullopt;
    return "parse error at byte " + std::to_string(nul + 1) + ": a NUL byte is not JSON";
}

} // namespace detail

namespace {

template <typename Json> std::optional<NumberKind> kind_of(const Json& value)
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

// Builds the value while listing or refusing repeated keys. A repeated key is found by looking it
// up in the object being built, which costs what inserting it costs anyway.
template <typename Json> class ValueBuilder {
public:
    using number_integer_t = typename Json::number_integer_t;
    using number_unsigned_t = typename Json::number_unsigned_t;
    using number_float_t = typename Json::number_float_t;
    using string_t = typename Json::string_t;

    ValueBuilder(Json& root, const ParseOptions& options, std::vector<std::string>& duplicates)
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

    bool start_object(std::size_t)
    {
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
        m_open.push_back(place(Json(nlohmann::detail::value_t::array)));
        return true;
    }

    bool end_array() { return leave(); }

    std::string failure() const { return m_error; }

private:
    // Puts a value where the text has it: the root, the end of the open array, or the member
    // whose key was just read. Containers on m_open never move while they are open, since
    // their parent gains no other element until they close.
    template <typename Value> Json* place(Value&& value)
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

template <typename Json> Result<BasicParsedJson<Json>> parse_with(std::string_view text, const ParseOptions& options)
{
    BasicParsedJson<Json> parsed;
    ValueBuilder<Json> builder(parsed.value, options, parsed.duplicate_keys);
    TRY(read_json(text, builder, options.max_depth));
    return parsed;
}

} // namespace

std::optional<NumberKind> number_kind(const json& value)
{
    return kind_of(value);
}
std::optional<NumberKind> number_kind(const ordered_json& value)
{
    return kind_of(value);
}

Result<ParsedJson> parse_json(std::string_view text, ParseOptions options)
{
    return parse_with<json>(text, options);
}

Result<ParsedOrderedJson> parse_ordered_json(std::string_view text, ParseOptions options)
{
    return parse_with<ordered_json>(text, options);
}

} // namespace orr
