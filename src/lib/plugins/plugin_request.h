// One call of a plugin command ("plugin:<plugin>|<command>") and the helpers every plugin uses
// to read its arguments and answer it.
//
// Main thread, like the plugins themselves. Arguments are read with the command layer's texts,
// the full key ("plugin:window|set_position") standing for the command's name.
#pragma once

#include "commands/arguments.h"
#include "commands/bodies.h"
#include "commands/reply.h"

#include <nlohmann/json.hpp>

#include <string>
#include <string_view>
#include <type_traits>

// What a plugin's entry point takes besides the request.
namespace orr::platform {
class App;
class BridgeServices;
} // namespace orr::platform

namespace orr {

struct PluginRequest {
    std::string plugin;
    std::string command;
    nlohmann::json args = nlohmann::json::object();
    std::string window_label;
    ReplyHandle reply;
};

// "plugin:<plugin>|<command>".
std::string plugin_key(std::string_view plugin, std::string_view command);

// "<key> is not available in this build yet", for a command the access table grants but this
// build does not provide.
std::string plugin_not_available_text(const PluginRequest& request);

// The member `key` of an object, or null (also when `object` is no object).
const nlohmann::json* json_member(const nlohmann::json& object, std::string_view key);

// Reads one argument by key with the command layer's decoders and texts.
template <typename T> Result<T> plugin_argument(const PluginRequest& request, std::string_view key)
{
    return decode_arg<T>(CommandPayload(request.args), plugin_key(request.plugin, request.command), key);
}

// Resolves with the value (null for Result<void>) or rejects with the error's message.
template <typename T> void answer_plugin(const PluginRequest& request, Result<T> result)
{
    if (result.is_error()) {
        request.reply.reject(result.error().message());
        return;
    }
    if constexpr (std::is_void_v<T>)
        request.reply.resolve(nullptr);
    else
        request.reply.resolve(ReplyValue(result.release_value()));
}

} // namespace orr
