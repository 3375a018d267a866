/*
 * Builds the plugin key and its rejection text, and looks up JSON members without throwing on a
 * value of the wrong shape.
 */
#include "lib/plugins/plugin_request.h"

namespace orr {

std::string plugin_key(std::string_view plugin, std::string_view command)
{
    return "plugin:" + std::string(plugin) + "|" + std::string(command);
}

std::string plugin_not_available_text(const PluginRequest& request)
{
    return not_available_text(plugin_key(request.plugin, request.command));
}

const nlohmann::json* json_member(const nlohmann::json& object, std::string_view key)
{
    if (!object.is_object())
        return nullptr;
    auto it = object.find(key);
    // The pointer refers into `object` and is valid only while that lives unchanged. A member
    // explicitly set to null gives a non-null pointer to a JSON null.
    return it == object.end() ? nullptr : &*it;
}

} // namespace orr
