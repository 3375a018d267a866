// The cookie store of the web views (one store, persistent across restarts).
//
// Callable from any thread: the request is carried to the main loop. Completions always run on
// the main thread. Reads never filter Secure cookies by the URL's scheme on their own; callers
// that need origin matching read all cookies and match (loopback http back-ends keep Secure
// cookies that a per-URL read would hide).
#pragma once

#include "core/result.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace orr::platform {

enum class SameSite {
    Unset,
    None,
    Lax,
    Strict,
};

struct Cookie {
    std::string name;
    std::string value;
    std::string domain;
    std::string path = "/";
    // Seconds since the Unix epoch; absent for a session cookie.
    std::optional<double> expires;
    bool secure = false;
    bool http_only = false;
    SameSite same_site = SameSite::Unset;

    bool operator==(const Cookie&) const = default;
};

class CookieStore {
public:
    virtual ~CookieStore() = default;

    virtual void get_all(std::function<void(Result<std::vector<Cookie>>)> done) = 0;
    // The cookies the store would send to `url`.
    virtual void get_for_url(const std::string& url, std::function<void(Result<std::vector<Cookie>>)> done) = 0;
    // Adds or replaces (same name, domain and path).
    virtual void add(Cookie cookie, std::function<void(Result<void>)> done) = 0;
    // Deletes the cookie with this name, domain and path.
    virtual void remove(Cookie cookie, std::function<void(Result<void>)> done) = 0;
};

} // namespace orr::platform
