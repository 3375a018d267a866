/*
 * Turns JSON text into a JsonNode tree and then picks typed values out of it. parse_json_strict
 * feeds parser events to a TreeBuilder, which hangs each value under the innermost open container,
 * and finish() hands the tree over. A decoder then opens a RecordReader on an object node, fetches
 * fields as pointers into that tree, and passes them to the read functions, whose type errors
 * share one wording. The tree therefore has to outlive the RecordReader and the pointers it
 * returned.
 */
#include "orrivale-sync/json/json_reader.h"

#include "core/json.h"
#include "orrivale-sync/json/json_writer.h"

#include <charconv>
#include <memory>

namespace orrivale_sync {

namespace {

// Builds the tree for orr::read_json, which holds the reading rules and the nesting limit.
class TreeBuilder : public nlohmann::json_sax<nlohmann::json> {
public:
    bool null() override { return add(JsonNode {}); }
    bool boolean(bool value) override
    {
        JsonNode node;
        node.kind = JsonNode::Kind::Bool;
        node.boolean = value;
        return add(std::move(node));
    }
    bool number_integer(number_integer_t value) override
    {
        JsonNode node;
        node.kind = JsonNode::Kind::Integer;
        node.integer_value = value;
        return add(std::move(node));
    }
    bool number_unsigned(number_unsigned_t value) override
    {
        JsonNode node;
        node.kind = JsonNode::Kind::Unsigned;
        node.unsigned_value = value;
        return add(std::move(node));
    }
    bool number_float(number_float_t value, const string_t&) override
    {
        JsonNode node;
        node.kind = JsonNode::Kind::Float;
        node.float_value = value;
        return add(std::move(node));
    }
    bool string(string_t& value) override
    {
        JsonNode node;
        node.kind = JsonNode::Kind::String;
        node.text = std::move(value);
        return add(std::move(node));
    }
    bool binary(binary_t&) override { return fail("binary values are not JSON"); }
    // The size is ignored: for text the parser does not know it in advance.
    bool start_object(std::size_t) override { return open(JsonNode::Kind::Object); }
    bool key(string_t& name) override
    {
        m_pending_keys.push_back(std::move(name));
        return true;
    }
    bool end_object() override { return close(); }
    bool start_array(std::size_t) override { return open(JsonNode::Kind::Array); }
    bool end_array() override { return close(); }
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& error) override
    {
        return fail(error.what());
    }

    std::string failure() const { return m_error; }

    // Moves the tree out, so it can be called once per builder. There is no root when no value
    // event arrived.
    orr::Result<JsonNode> finish()
    {
        if (!m_root)
            return orr::Error("invalid JSON");
        return std::move(*m_root);
    }

private:
    // Keeps the first message; the false it returns tells the parser to stop.
    bool fail(std::string message)
    {
        if (m_error.empty())
            m_error = std::move(message);
        return false;
    }

    // With no open container the value becomes the root. In an object it takes the pending key:
    // for {"a":1}, key() stores "a" and the number event pairs it with 1.
    bool add(JsonNode node)
    {
        if (m_stack.empty()) {
            m_root = std::make_unique<JsonNode>(std::move(node));
            return true;
        }
        JsonNode& parent = *m_stack.back();
        if (parent.kind == JsonNode::Kind::Array) {
            parent.items.push_back(std::move(node));
        } else {
            parent.members.emplace_back(std::move(m_pending_keys.back()), std::move(node));
            m_pending_keys.pop_back();
        }
        return true;
    }

    // Must follow add() directly, while the new node is still the last one in its parent.
    JsonNode* last_added()
    {
        if (m_stack.empty())
            return m_root.get();
        JsonNode& parent = *m_stack.back();
        return parent.kind == JsonNode::Kind::Array ? &parent.items.back() : &parent.members.back().second;
    }

    // The empty container is attached first and filled in place, so its key is used up before the
    // keys inside it arrive.
    bool open(JsonNode::Kind kind)
    {
        JsonNode node;
        node.kind = kind;
        add(std::move(node));
        m_stack.push_back(last_added());
        return true;
    }

    bool close()
    {
        m_stack.pop_back();
        return true;
    }

    std::unique_ptr<JsonNode> m_root;
    // The open containers, outermost first. The pointers stay valid because a vector of children
    // grows only while its owner is innermost, when none of those children is open.
    std::vector<JsonNode*> m_stack;
    std::vector<std::string> m_pending_keys;
    std::string m_error;
};

} // namespace

// Searches from the back, so {"a":1,"a":2} yields 2. The pointer refers into this node.
const JsonNode* JsonNode::last_member(std::string_view name) const
{
    if (kind != Kind::Object)
        return nullptr;
    for (auto it = members.rbegin(); it != members.rend(); ++it) {
        if (it->first == name)
            return &it->second;
    }
    return nullptr;
}

nlohmann::json JsonNode::to_generic() const
{
    switch (kind) {
    case Kind::Null:
        return nullptr;
    case Kind::Bool:
        return boolean;
    case Kind::Unsigned:
        return unsigned_value;
    case Kind::Integer:
        return integer_value;
    case Kind::Float:
        return float_value;
    case Kind::String:
        return text;
    case Kind::Array: {
        nlohmann::json out = nlohmann::json::array();
        for (const auto& item : items)
            out.push_back(item.to_generic());
        return out;
    }
    case Kind::Object: {
        nlohmann::json out = nlohmann::json::object();
        // Assigning by name lets a later duplicate overwrite an earlier one.
        for (const auto& [name, value] : members)
            out[name] = value.to_generic();
        return out;
    }
    }
    return nullptr;
}

orr::Result<JsonNode> parse_json_strict(std::string_view text, size_t max_depth)
{
    TreeBuilder builder;
    TRY(orr::read_json(text, builder, max_depth));
    return builder.finish();
}

// Scalars other than null carry their value, as in "integer `-3`"; a float of 5 reads "5.0", which
// tells it apart from the integer 5.
std::string describe_kind(const JsonNode& node)
{
    switch (node.kind) {
    case JsonNode::Kind::Null:
        return "null";
    case JsonNode::Kind::Bool:
        return node.boolean ? "boolean `true`" : "boolean `false`";
    case JsonNode::Kind::Unsigned:
        return "integer `" + std::to_string(node.unsigned_value) + "`";
    case JsonNode::Kind::Integer:
        return "integer `" + std::to_string(node.integer_value) + "`";
    case JsonNode::Kind::Float:
        return "floating point `" + json_float_text(node.float_value) + "`";
    case JsonNode::Kind::String: {
        std::string out = "string ";
        // Written as a JSON literal, so quotes and control characters in the text appear escaped
        // in the message.
        append_json_string(out, node.text);
        return out;
    }
    case JsonNode::Kind::Array:
        return "sequence";
    case JsonNode::Kind::Object:
        return "map";
    }
    return "value";
}

namespace {
orr::Error wrong_kind(const JsonNode& node, std::string_view expected)
{
    return orr::Error("invalid type: " + describe_kind(node) + ", expected " + std::string(expected));
}
} // namespace

// The reader keeps views of the field names and pointers to the values, so both must outlive it.
orr::Result<RecordReader> RecordReader::open(
    const JsonNode& node, std::string_view record, std::initializer_list<std::string_view> fields)
{
    if (!node.is_object())
        return wrong_kind(node, "struct " + std::string(record));
    RecordReader reader;
    for (auto field : fields)
        reader.m_fields.emplace_back(field, nullptr);
    for (const auto& [name, value] : node.members) {
        for (auto& [field, slot] : reader.m_fields) {
            if (field != name)
                continue;
            // The slot is set even for a JSON null, so {"a":null,"a":1} is a duplicate too.
            if (slot)
                return orr::Error("duplicate field `" + name + "`");
            slot = &value;
        }
    }
    return reader;
}

// A name that was not passed to open() also gives null, even if the object has such a member.
const JsonNode* RecordReader::optional(std::string_view field) const
{
    for (const auto& [name, slot] : m_fields) {
        if (name == field)
            return slot && slot->kind != JsonNode::Kind::Null ? slot : nullptr;
    }
    return nullptr;
}

// Unlike optional(), a JSON null counts as present here and is returned; read_string would then
// report "invalid type: null, expected a string".
orr::Result<const JsonNode*> RecordReader::required(std::string_view field) const
{
    for (const auto& [name, slot] : m_fields) {
        if (name == field && slot)
            return slot;
    }
    return orr::Error("missing field `" + std::string(field) + "`");
}

orr::Result<std::string> read_string(const JsonNode& node)
{
    if (node.kind != JsonNode::Kind::String)
        return wrong_kind(node, "a string");
    return node.text;
}

// Integers are accepted as well; beyond 2^53 they may be rounded to the nearest double.
orr::Result<double> read_f64(const JsonNode& node)
{
    switch (node.kind) {
    case JsonNode::Kind::Unsigned:
        return static_cast<double>(node.unsigned_value);
    case JsonNode::Kind::Integer:
        return static_cast<double>(node.integer_value);
    case JsonNode::Kind::Float:
        return node.float_value;
    default:
        return wrong_kind(node, "f64");
    }
}

// With a `max` of 255, 255 passes and 300 is an invalid value, while -1 and 1.0 are of the wrong
// kind and give an invalid type. `type_name` only words the message; the limit is `max`.
orr::Result<uint64_t> read_unsigned(const JsonNode& node, uint64_t max, std::string_view type_name)
{
    if (node.kind == JsonNode::Kind::Unsigned) {
        if (node.unsigned_value > max)
            return orr::Error("invalid value: integer `" + std::to_string(node.unsigned_value) + "`, expected "
                + std::string(type_name));
        return node.unsigned_value;
    }
    return wrong_kind(node, std::string(type_name));
}

} // namespace orrivale_sync
