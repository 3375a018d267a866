#include "lib/shell/shell_commands.h"

#include "platform/api/app.h"

namespace orr::shell {

void install_shell_commands(CommandBodies& bodies)
{
    bodies.restart_app = [](CommandContext& context) -> CommandReply {
        if (!context.app())
            return Error("restart_app cannot run: no application");
        // The page is gone once the process restarts; an answer would only race the restart.
        context.defer().leave_unanswered();
        context.app()->restart();
        return Deferred {};
    };
}

} // namespace orr::shell
