// Decoding of command arguments from a request's JSON object, one key at a time.
//
// Each argument type has one decoder. A required argument that is absent fails with the
// missing-key reason; a value of the wrong JSON type (null included, for a required argument)
// fails with a type message in one fixed wording ("invalid type: null, expected a string"); an
// optional argument that is absent or null is none. Keys nobody asks for are ignored. A request
// that carried raw bytes instead of an object fails every key with the bytes-payload reason.
//
// A record argument (HotkeySpec) whose object repeated one of the record's fields fails with
// "duplicate field `{}`" (the first such repeat); a repeat of any other member is ignored, as the
// member itself is.
// Used by the dispatcher for the catalog's arguments and by the plugins for theirs.
//
// `describe_arg_error` wraps a reason in the text the page receives:
// "invalid args `{key}` for command `{command}`: {reason}". Pure functions; any thread.
#pragma once

#include "commands/records.h"
#include "core/result.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace orr {

// The raw bytes a page passed instead of an argument object (an ArrayBuffer or typed array).
struct BytesPayload {
    std::string bytes;
};

using CommandPayload = std::variant<nlohmann::json, BytesPayload>;

// For an argument whose value is an object: the member names that the request's text repeated
// inside it, in the order their repeats were read, by argument key. The parsed value keeps only
// one of the repeats, so the bridge finds them in the text (bridge_protocol.h).
using RepeatedFields = std::map<std::string, std::vector<std::string>, std::less<>>;

// The reader's description of a value ("null", "integer `5`", "string \"x\"", "map", ...).
std::string describe_json_value(const nlohmann::json& value);
std::string invalid_type_text(const nlohmann::json& value, std::string_view expected);

std::string describe_arg_error(std::string_view key, std::string_view command, std::string_view reason);
std::string missing_key_text(std::string_view command, std::string_view key);
std::string bytes_payload_text(std::string_view command, std::string_view key);

// Reads a HotkeySpec from an object by key (first a type check of the present keys in field
// order, then the first missing field) or from an array of the five values in field order.
Result<HotkeySpec> read_hotkey_spec(const nlohmann::json& value);

template <typename T> struct ArgDecoder;

template <typename T>
inline constexpr bool is_record_arg = std::is_same_v<T, HotkeySpec> || std::is_same_v<T, std::optional<HotkeySpec>>;

// Looks `key` up and decodes it as T; the error is the full invalid-args text.
template <typename T>
Result<T> decode_arg(const CommandPayload& payload, std::string_view command, std::string_view key,
    const RepeatedFields* repeated = nullptr)
{
    if (std::holds_alternative<BytesPayload>(payload))
        return Error(describe_arg_error(key, command, bytes_payload_text(command, key)));
    if constexpr (is_record_arg<T>) {
        if (repeated) {
            if (auto it = repeated->find(key); it != repeated->end()) {
                for (const auto& name : it->second) {
                    if (std::find(HotkeySpec::fields.begin(), HotkeySpec::fields.end(), name)
                        != HotkeySpec::fields.end())
                        return Error(describe_arg_error(key, command, "duplicate field `" + name + "`"));
                }
            }
        }
    }
    const auto& object = std::get<nlohmann::json>(payload);
    const nlohmann::json* found = nullptr;
    if (object.is_object()) {
        auto it = object.find(key);
        if (it != object.end())
            found = &*it;
    }
    auto decoded = ArgDecoder<T>::decode(found);
    if (decoded.is_error()) {
        std::string reason = decoded.error().message();
        if (reason.empty())
            reason = missing_key_text(command, key);
        return Error(describe_arg_error(key, command, reason));
    }
    return decoded.release_value();
}

// Decoders answer an Error with an empty message for "absent", so that decode_arg can word the
// missing-key reason with the command and key it knows.
template <> struct ArgDecoder<std::string> {
    static Result<std::string> decode(const nlohmann::json* value);
};
template <> struct ArgDecoder<bool> {
    static Result<bool> decode(const nlohmann::json* value);
};
template <> struct ArgDecoder<double> {
    static Result<double> decode(const nlohmann::json* value);
};
template <> struct ArgDecoder<HotkeySpec> {
    static Result<HotkeySpec> decode(const nlohmann::json* value);
};
template <typename T> struct ArgDecoder<std::optional<T>> {
    static Result<std::optional<T>> decode(const nlohmann::json* value)
    {
        if (value == nullptr || value->is_null())
            return std::optional<T>();
        auto inner = ArgDecoder<T>::decode(value);
        if (inner.is_error())
            return inner.release_error();
        return std::optional<T>(inner.release_value());
    }
};

} // namespace orr
