// Values fixed when the program is configured (CMake cache options), not read at run time:
// ORRIVALE_BACKEND_URL, ORRIVALE_ENVIRONMENT, ORRIVALE_DEV_SERVER and the update feed settings.
// The definitions are generated into the build tree from build_constants.cpp.in.
#pragma once

#include <string_view>

namespace orr::context {

// The built-in URL of the service as configured, e.g. "https://api.orrivale.com"; every user goes
// through the backend URL rule (context/backend_url.h), never this raw text.
std::string_view backend_base_url();
// The service's production base URL, which the backend URL of every released build is.
std::string_view production_backend_base_url();
// "production", "staging" or "development".
std::string_view environment_name();
// True when the main window loads from the web development server instead of the asset table.
bool is_dev_server_build();

// The update feed and the public keys that verify updates; the keys are the operator's and may be
// empty in a build that was not configured for publishing.
std::string_view update_feed_url();
std::string_view update_public_ed_key();
std::string_view updater_public_key();

} // namespace orr::context
