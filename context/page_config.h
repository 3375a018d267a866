// The runtime configuration the shell hands its own pages.
//
// The website's server replaces the "runtime-config" comment in the head of each entry page with
// a script that sets `window.__ORRIVALE_CONFIG__` (the environment's public settings). The shell
// does the same only in a build configured for a backend other than the production one (the test
// configuration, a staging build): there the pages must talk to the backend the native side talks
// to. A production build serves its pages exactly as they were built, and they fall back to the
// production service on their own.
//
// Pure functions of the build constants; thread-safe.
#pragma once

#include <string>
#include <string_view>

namespace orr::context {

// The comment of the entry pages that the runtime configuration replaces.
inline constexpr std::string_view runtime_config_comment
    = "<!-- runtime-config: the web container replaces this with the environment's public config -->";

// "<script>window.__ORRIVALE_CONFIG__={...};</script>" with the build's backend URL and
// environment, or empty when the build's backend is the production one.
const std::string& page_runtime_config_script();

// Replaces the first runtime-config comment of an HTML page with the script above; leaves the
// page untouched when the build has none or the page has no such comment.
void fill_page_runtime_config(std::string& html);

} // namespace orr::context
