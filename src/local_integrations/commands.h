// The local-integration commands of the web interface, installed into the command table.
//
// get_local_integration_device and discover_local_coding_projects read files (the identity file;
// the agents' transcript folders and the OpenCode store), so their bodies take the reply and
// answer from a runtime task rather than holding up the main loop. trigger_local_integration_sync
// starts a pass and answers null at once.
#pragma once

#include "commands/bodies.h"
#include "local_integrations/local_integrations.h"

#include <memory>

namespace orr::local_integrations {

// The managed state of this area: the process's one LocalIntegrations (and through it the
// shared Collector, made on first use).
struct LocalIntegrationState {
    std::shared_ptr<LocalIntegrations> integrations;
};

void install_local_integration_commands(CommandBodies& bodies, std::shared_ptr<LocalIntegrations> integrations);

// The last step of the set-up hook: starts the background loop and returns.
void start_local_integration_sync(LocalIntegrations& integrations);

} // namespace orr::local_integrations
