// Application versions from the Debian package database: the package that installed the
// executable (`dpkg-query -S PATH`) and its version (`dpkg-query -W -f=${Version} PACKAGE`).
// Each query is bounded to a second; answers, found or not, are kept per path for the process's
// life, since packages rarely change under a running session. None for a file no package owns.
#pragma once

#include "platform/api/app_version.h"
#include "platform/api/process.h"

#include <memory>

namespace orr::platform::linux_backend {

std::unique_ptr<AppVersionSource> make_dpkg_version_source(ProcessRunner& processes);

} // namespace orr::platform::linux_backend
