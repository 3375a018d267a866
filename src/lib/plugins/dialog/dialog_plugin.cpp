/*
 * Answers a page's folder request in two stages: the checks run at once and reject on the spot,
 * while the chosen path is answered later from the callback given to `pick_folder`. Command,
 * `directory` flag and window are checked before the picker is set up, so a rejected request opens
 * no dialog.
 */
#include "lib/plugins/dialog/dialog_plugin.h"

#include "platform/api/app.h"
#include "platform/api/bridge_services.h"

namespace orr {

using nlohmann::json;

void dialog_plugin_command(PluginRequest& request, platform::App& app, platform::BridgeServices& services)
{
    if (request.command != "open") {
        request.reply.reject(plugin_not_available_text(request));
        return;
    }
    const json* options = json_member(request.args, "options");
    const json* directory = options ? json_member(*options, "directory") : nullptr;
    // Missing, non-boolean and false all end here, as does an absent `options`. Past this point
    // `options` is not null, which the dereferences below rely on.
    if (!directory || !directory->is_boolean() || !directory->get<bool>()) {
        request.reply.reject("plugin:dialog|open for files is not available in this build yet");
        return;
    }
    auto window = app.window(request.window_label);
    if (!window || window->is_closed()) {
        request.reply.reject("window `" + request.window_label + "` is closed");
        return;
    }
    platform::FolderPickerOptions picker;
    // A title or path of the wrong type is ignored and leaves the picker's own default, rather
    // than failing the request.
    if (const json* title = json_member(*options, "title"); title && title->is_string())
        picker.title = title->get<std::string>();
    if (const json* path = json_member(*options, "defaultPath"); path && path->is_string())
        picker.default_path = path->get<std::string>();
    const json* multiple = json_member(*options, "multiple");
    bool as_list = multiple && multiple->is_boolean() && multiple->get<bool>();
    // The callback can run after `request` is gone, so it holds its own copies of the reply handle
    // and the list flag.
    ReplyHandle reply = request.reply;
    services.pick_folder(*window, std::move(picker), [reply, as_list](Result<std::optional<std::string>> chosen) {
        if (chosen.is_error()) {
            reply.reject(chosen.error().message());
            return;
        }
        if (!chosen.value()) {
            reply.resolve(nullptr);
            return;
        }
        ReplyValue path = *chosen.value();
        reply.resolve(as_list ? ReplyValue::array({ path }) : path);
    });
}

} // namespace orr
