// The platform application's options for this product: names, the application's scheme served
// from the context's asset table, where web-view data lives, the default icon.
//
// Pure functions of the context and the environment; no platform headers.
#pragma once

#include "context/application_context.h"
#include "platform/api/app.h"

#include <optional>
#include <string>

namespace orr::shell {

// The one scheme of the application's own pages; the service accepts its origin
// "orrivale://localhost".
inline constexpr std::string_view app_scheme = "orrivale";

// Answers a request path of the application's scheme from `assets`: the resolved file with the
// type of the file actually served (a fallback to the main page is text/html), and
// `Access-Control-Allow-Origin: *` where the website's hosting rules give it (library files for
// the sandboxed frames of community apps).
platform::AssetServer asset_server_for(const context::AssetTable& assets);

// "$XDG_DATA_HOME/com.orrivale.app", else "$HOME/.local/share/com.orrivale.app"; nullopt when
// neither variable gives an absolute path.
std::optional<std::string> app_data_directory();
// "$XDG_CACHE_HOME/com.orrivale.app", else "$HOME/.cache/com.orrivale.app".
std::optional<std::string> app_cache_directory();

platform::AppOptions app_options_for(const context::ApplicationContext& context);

} // namespace orr::shell
