// Puts the agent's command bodies into the dispatcher's table.
//
// Called once by the composition root after the application exists. The bodies keep references
// to `agent` and `app`, which must outlive the table. Asynchronous bodies run on the runtime's
// workers (the session-token ones wait there for the main thread); synchronous ones on the main
// thread and never block it for longer than an X query.
#pragma once

#include "agent/agent.h"
#include "commands/bodies.h"
#include "platform/api/app.h"

namespace orr {

void install_agent_commands(CommandBodies& bodies, agent::Agent& agent, platform::App& app);

} // namespace orr
