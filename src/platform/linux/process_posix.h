// The process runner on POSIX: posix_spawn with every descriptor above 2 closed in the child.
#pragma once

#include "platform/api/process.h"

#include <memory>

namespace orr::platform::linux_backend {

std::unique_ptr<ProcessRunner> make_process_runner();

} // namespace orr::platform::linux_backend
