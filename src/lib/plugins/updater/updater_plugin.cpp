/*
 * Runs the supplied check when the command is check_for_updates and a check was given, and rejects
 * otherwise.
 */
#include "lib/plugins/updater/updater_plugin.h"

namespace orr {

void updater_plugin_command(PluginRequest& request, const UpdateCheck& check)
{
    if (request.command != "check_for_updates" || !check) {
        request.reply.reject(plugin_not_available_text(request));
        return;
    }
    answer_plugin(request, check());
}

} // namespace orr
