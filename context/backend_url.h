// The service's backend URL: the one rule that every user of the service's address follows.
//
// The collector appends its request paths to backend_base() and the session-cookie lookup scopes
// the cookie by the URL's host; both resolve the URL here, so the requests and the cookie always
// name the same origin. The rule: the override when it is present and not blank, otherwise the
// built-in URL of the build (ORRIVALE_BACKEND_URL); trimmed of white space; parsed as a WHATWG
// URL. It must have a host that names something: an empty host, or one that begins with "."
// (whose cookie the store would keep as a domain cookie of the rest, never found again for the
// host itself), is refused.
//
// Pure functions; any thread.
#pragma once

#include "core/result.h"
#include "core/url.h"

#include <optional>
#include <string>
#include <string_view>

namespace orr::context {

// The cookie of the web view's store that holds the service's session token.
inline constexpr std::string_view session_cookie_name = "orrivale_session";

inline constexpr std::string_view missing_backend_url_text = "Missing backend URL";
inline constexpr std::string_view backend_url_without_host_text = "Backend URL has no host";

// Fails with missing_backend_url_text when the chosen text is not an absolute URL, and with
// backend_url_without_host_text when it names no usable host.
Result<Url> resolve_backend_url(std::optional<std::string_view> override_url, std::string_view built_in);

// resolve_backend_url with this build's built-in URL.
Result<Url> backend_url(std::optional<std::string_view> override_url);

// What request paths are appended to: the URL without query and fragment, and without trailing
// "/" ("https://api.example.com", "http://localhost:8787/v2").
std::string backend_base(const Url& url);

} // namespace orr::context
