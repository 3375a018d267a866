// The session token, kept as the cookie "orrivale_session" of the main web view's store.
//
// The three operations behind get_session_token, store_session_token and clear_session_token;
// the collector calls the lookup before each pass through its own adapter. They run on worker
// threads: the window lookup and every cookie request are carried to the main thread, and the
// calling thread waits for the answer (the main thread never waits on them; called on the main
// thread they fail instead of deadlocking). A request that the main loop drops because it is
// ending fails with a text instead of waiting forever.
//
// The cookies for a backend URL are matched here, over the whole store: WebKit's own per-URL
// read hides Secure cookies from http: URLs, loopback included, so a local http backend would
// never find the cookie it was given. A cookie matches when its domain, less one leading dot,
// equals the URL's host, and it is not Secure unless the URL is https, or http on localhost or
// 127.x.y.z.
//
// The backend URL follows the one rule of context/backend_url.h, which the collector's requests
// follow too. A new token is set before the old cookies go, so a failing store never signs the user out;
// a token that cannot stand in a cookie or header is refused; an unparsable backend URL reads
// and clears nothing (it would otherwise reach the cookies of every origin).
#pragma once

#include "context/backend_url.h"
#include "core/result.h"
#include "core/url.h"
#include "platform/api/app.h"
#include "platform/api/cookies.h"

#include <optional>
#include <string>
#include <string_view>

namespace orr::agent {

using context::session_cookie_name;
inline constexpr int session_cookie_max_age_seconds = 2'592'000; // 30 days

// The value of the first matching session cookie (an empty value included); none when there
// is none or no main window.
Result<std::optional<std::string>> get_session_token(platform::App& app, std::optional<std::string> url);

// Fails with "Missing session token", "Invalid session token", "Missing backend URL",
// "Backend URL has no host" or the cookie store's text. Without a main window only the token
// checks apply and nothing is stored.
Result<void> store_session_token(platform::App& app, std::optional<std::string> url, std::string token);

Result<void> clear_session_token(platform::App& app, std::optional<std::string> url);

// Whether a session cookie for this backend is marked Secure: https; or a loopback host
// ("localhost", an IPv4 address 127.x.y.z) on any scheme; never for a URL without host.
bool should_mark_session_cookie_secure(const Url& url);

// Whether the store would hand `cookie` to `url` (the rule in the header comment).
bool cookie_matches_url(const platform::Cookie& cookie, const Url& url);

// Only RFC 6265 cookie-octets: printable ASCII without space, '"', ',', ';' and '\'.
bool is_valid_session_token(std::string_view token);

} // namespace orr::agent
