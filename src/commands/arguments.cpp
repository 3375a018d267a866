/*
 * Checks and converts one JSON value at a time for decode_arg in the header, and builds the error
 * texts it reports. A decoder takes a pointer to the value, tests its JSON type strictly and only
 * then extracts it, so a mismatch becomes an Error instead of an exception from the JSON library.
 * The record type goes through read_hotkey_spec, which accepts two JSON shapes and builds both
 * results with the same code. Nothing here keeps state between calls.
 */
#include "commands/arguments.h"

#include "core/json.h"

#include <array>

namespace orr {

namespace {

// The empty message is a marker, so every real decoding failure must carry text; an empty one
// would be reported as a missing key.
Error absent()
{
    return Error(std::string());
}

constexpr std::string_view kExpectString = "a string";
constexpr std::string_view kExpectBool = "a boolean";
constexpr std::string_view kExpectF64 = "f64";
constexpr std::string_view kExpectSpec = "struct HotkeySpec";
constexpr const auto& kSpecFields = HotkeySpec::fields;

} // namespace

std::string describe_json_value(const nlohmann::json& value)
{
    switch (value.type()) {
    case nlohmann::json::value_t::null:
        return "null";
    case nlohmann::json::value_t::boolean:
        return std::string("boolean `") + (value.get<bool>() ? "true" : "false") + "`";
    case nlohmann::json::value_t::number_integer:
    case nlohmann::json::value_t::number_unsigned:
        return "integer `" + value.dump() + "`";
    case nlohmann::json::value_t::number_float:
        return "floating point `" + value.dump() + "`";
    case nlohmann::json::value_t::string:
        return "string " + dump_json(value);
    case nlohmann::json::value_t::array:
        return "sequence";
    case nlohmann::json::value_t::object:
        return "map";
    case nlohmann::json::value_t::binary:
        return "byte array";
    case nlohmann::json::value_t::discarded:
        // Leaves the switch for the fallback text below.
        break;
    }
    return "unknown value";
}

std::string invalid_type_text(const nlohmann::json& value, std::string_view expected)
{
    return "invalid type: " + describe_json_value(value) + ", expected " + std::string(expected);
}

std::string describe_arg_error(std::string_view key, std::string_view command, std::string_view reason)
{
    std::string text = "invalid args `";
    text += key;
    text += "` for command `";
    text += command;
    text += "`: ";
    text += reason;
    return text;
}

std::string missing_key_text(std::string_view command, std::string_view key)
{
    return "command " + std::string(command) + " missing required key " + std::string(key);
}

std::string bytes_payload_text(std::string_view command, std::string_view key)
{
    return "command " + std::string(command) + " expected a value for key " + std::string(key)
        + " but the IPC call used a bytes payload";
}

Result<std::string> ArgDecoder<std::string>::decode(const nlohmann::json* value)
{
    if (value == nullptr)
        return absent();
    if (!value->is_string())
        return Error(invalid_type_text(*value, kExpectString));
    return value->get<std::string>();
}

Result<bool> ArgDecoder<bool>::decode(const nlohmann::json* value)
{
    if (value == nullptr)
        return absent();
    // No coercion: 0, 1 and "true" are all type errors.
    if (!value->is_boolean())
        return Error(invalid_type_text(*value, kExpectBool));
    return value->get<bool>();
}

Result<double> ArgDecoder<double>::decode(const nlohmann::json* value)
{
    if (value == nullptr)
        return absent();
    // Integers pass too, so 5 decodes to 5.0; one beyond 2^53 may be rounded.
    if (!value->is_number())
        return Error(invalid_type_text(*value, kExpectF64));
    return value->get<double>();
}

Result<HotkeySpec> read_hotkey_spec(const nlohmann::json& value)
{
    // The index is a position in kSpecFields. The split at 4, repeated in field_error, and the
    // positions in build must all agree with the order of that list.
    auto field_ok
        = [](size_t index, const nlohmann::json& field) { return index < 4 ? field.is_boolean() : field.is_string(); };
    auto field_error = [](size_t index, const nlohmann::json& field) {
        return Error(invalid_type_text(field, index < 4 ? kExpectBool : kExpectString));
    };
    // Expects checked input, since get throws on a wrong type. The callback hides whether a
    // position means an array index or a member name.
    auto build = [](auto&& get) {
        HotkeySpec spec;
        spec.cmd = get(0).template get<bool>();
        spec.ctrl = get(1).template get<bool>();
        spec.shift = get(2).template get<bool>();
        spec.alt = get(3).template get<bool>();
        spec.code = get(4).template get<std::string>();
        return spec;
    };

    if (value.is_array()) {
        // Comes before the element checks because indexing a const array past its end is
        // undefined. An array of four wrong values therefore reports "invalid length 4", not a
        // type error.
        if (value.size() != kSpecFields.size())
            return Error(
                "invalid length " + std::to_string(value.size()) + ", expected struct HotkeySpec with 5 elements");
        for (size_t i = 0; i < kSpecFields.size(); ++i) {
            if (!field_ok(i, value[i]))
                return field_error(i, value[i]);
        }
        return build([&](size_t i) -> const nlohmann::json& { return value[i]; });
    }
    if (!value.is_object())
        return Error(invalid_type_text(value, kExpectSpec));

    // A wrong type is found while the object is read, before the reader can know what is
    // missing; so type errors come first, then the first missing field in field order.
    for (size_t i = 0; i < kSpecFields.size(); ++i) {
        auto it = value.find(kSpecFields[i]);
        // A null member counts as present, so {"cmd": null} fails with "invalid type: null,
        // expected a boolean" although other fields are missing.
        if (it != value.end() && !field_ok(i, *it))
            return field_error(i, *it);
    }
    for (auto field : kSpecFields) {
        if (!value.contains(field))
            return Error("missing field `" + std::string(field) + "`");
    }
    // Both loops have passed, so at() finds each key.
    return build([&](size_t i) -> const nlohmann::json& { return value.at(kSpecFields[i]); });
}

Result<HotkeySpec> ArgDecoder<HotkeySpec>::decode(const nlohmann::json* value)
{
    // Only a missing key is absent; a JSON null goes on and fails as "invalid type: null, expected
    // struct HotkeySpec".
    if (value == nullptr)
        return absent();
    return read_hotkey_spec(*value);
}

} // namespace orr
