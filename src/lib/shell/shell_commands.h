// The commands the shell serves itself: `restart_app`.
//
// `restart_app` (main thread) marks the request answered without sending anything, so the page's
// call stays pending for good, and asks the application for a restart: the loop ends, the
// windows close and start-up's end of the loop starts the executable anew.
#pragma once

#include "commands/bodies.h"

namespace orr::shell {

void install_shell_commands(CommandBodies& bodies);

} // namespace orr::shell
