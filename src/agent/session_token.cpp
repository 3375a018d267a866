/*
 * Reads, sets and removes the session cookie from worker threads, although the cookie store is
 * reached on the main thread. An operation resolves the backend URL, lists the store through
 * read_main_cookies, filters the list by cookie name and URL, and then makes its changes one at a
 * time through change_cookie. These trips go through MainRequest, which blocks the worker until an
 * answer is delivered. Nothing is cached between calls, and no lock spans a listing and the
 * changes that follow it.
 */
#include "agent/session_token.h"

#include "context/backend_url.h"
#include "core/unicode.h"

#include <chrono>
#include <cmath>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>

namespace orr::agent {
namespace {

constexpr std::string_view loop_ended_text = "the main loop ended before the cookie store answered";

// Carries one request to the main thread and lets the calling worker wait for its answer. The
// answer is delivered exactly once: by the request's completion, or, when the loop drops the
// request or its completion unrun, by the last copy going away.
template <typename T> class MainRequest {
public:
    using Done = std::function<void(Result<T>)>;

    static Result<T> run(platform::App& app, std::function<void(Done)> start)
    {
        // Waiting on the main thread would block the very loop that has to run the posted request,
        // so the call fails before anything is posted.
        if (app.is_main_thread())
            return Error("the session cookie cannot be reached from the main thread");
        auto state = std::make_shared<State>();
        auto completer = std::make_shared<Completer>(state);
        app.post_main([completer, start = std::move(start)]() mutable {
            start([completer](Result<T> outcome) { completer->deliver(std::move(outcome)); });
        });
        // The worker drops its own reference before it waits. If it kept one, a request dropped by
        // the loop would never bring the count to zero, ~Completer would not run and the wait
        // below would not end.
        completer.reset();
        std::unique_lock lock(state->mutex);
        // The predicate is tested under the mutex before sleeping, so an answer delivered before
        // this point is not missed, and a spurious wake-up goes back to waiting.
        state->changed.wait(lock, [&] { return state->outcome.has_value(); });
        return std::move(*state->outcome);
    }

private:
    struct State {
        std::mutex mutex;
        std::condition_variable changed;
        std::optional<Result<T>> outcome;
    };

    struct Completer {
        explicit Completer(std::shared_ptr<State> s)
            : state(std::move(s))
        {
        }
        ~Completer()
        {
            // The flag is read without the mutex because the last owner is going away: no other
            // deliver call can be running.
            if (!delivered)
                deliver(Error(std::string(loop_ended_text)));
        }
        void deliver(Result<T> outcome)
        {
            std::lock_guard lock(state->mutex);
            // The first outcome wins. A later one must not touch the state, since the worker may
            // already be moving the first one out.
            if (delivered)
                return;
            delivered = true;
            state->outcome.emplace(std::move(outcome));
            state->changed.notify_all();
        }
        std::shared_ptr<State> state;
        bool delivered = false;
    };
};

struct MainCookies {
    bool has_main_window = false;
    std::vector<platform::Cookie> cookies;
};

// Whether "main" exists and, if it does and `list` is set, every cookie of the store.
Result<MainCookies> read_main_cookies(platform::App& app, bool list = true)
{
    return MainRequest<MainCookies>::run(app, [&app, list](MainRequest<MainCookies>::Done done) {
        // A missing window is a successful answer with has_main_window false, which callers can
        // tell apart from a window whose store is empty.
        if (!app.window("main")) {
            done(MainCookies {});
            return;
        }
        // Here the store is not asked at all, so it cannot add an error of its own to the answer
        // about the window.
        if (!list) {
            done(MainCookies { true, {} });
            return;
        }
        app.cookies().get_all([done](Result<std::vector<platform::Cookie>> listed) {
            if (listed.is_error())
                done(listed.release_error());
            else
                done(MainCookies { true, listed.release_value() });
        });
    });
}

// Returns only after the store has answered, so consecutive calls take effect in the order they
// are made. Unit carries the success of a Result<void> through MainRequest.
Result<void> change_cookie(platform::App& app, platform::Cookie cookie, bool adding)
{
    auto outcome
        = MainRequest<Unit>::run(app, [&app, cookie = std::move(cookie), adding](MainRequest<Unit>::Done done) {
              auto finish = [done](Result<void> changed) {
                  if (changed.is_error())
                      done(changed.release_error());
                  else
                      done(Unit {});
              };
              if (adding)
                  app.cookies().add(cookie, finish);
              else
                  app.cookies().remove(cookie, finish);
          });
    if (outcome.is_error())
        return outcome.release_error();
    return {};
}

std::vector<platform::Cookie> session_cookies_for(const std::vector<platform::Cookie>& cookies, const Url& url)
{
    std::vector<platform::Cookie> matching;
    for (const auto& cookie : cookies) {
        if (cookie.name == session_cookie_name && cookie_matches_url(cookie, url))
            matching.push_back(cookie);
    }
    return matching;
}

// The view borrows from `text`, which must outlive it; the callers pass their own by-value
// parameter.
std::optional<std::string_view> optional_view(const std::optional<std::string>& text)
{
    if (!text)
        return std::nullopt;
    return std::string_view(*text);
}

bool is_loopback(const Url& url)
{
    return *url.host == "localhost" || (url.host_kind == HostKind::IPv4 && url.host->starts_with("127."));
}

} // namespace

bool should_mark_session_cookie_secure(const Url& url)
{
    if (url.scheme == "https")
        return true;
    return url.has_host() && is_loopback(url);
}

bool cookie_matches_url(const platform::Cookie& cookie, const Url& url)
{
    if (!url.has_host())
        return false;
    std::string_view domain = cookie.domain;
    // After this the comparison is for equality, not for a suffix: ".example.com" matches the host
    // example.com but not app.example.com.
    if (domain.starts_with('.'))
        domain.remove_prefix(1);
    if (domain != *url.host)
        return false;
    if (!cookie.secure)
        return true;
    if (url.scheme == "https")
        return true;
    return url.scheme == "http" && is_loopback(url);
}

// An empty token passes, since the loop finds nothing to refuse; store_session_token turns it away
// beforehand.
bool is_valid_session_token(std::string_view token)
{
    for (char ch : token) {
        // Bytes from 0x80 up compare as 128 to 255 whatever the signedness of char. They lie above
        // 0x7E, so a token with any non-ASCII character is refused.
        auto c = static_cast<unsigned char>(ch);
        bool octet = c == 0x21 || (c >= 0x23 && c <= 0x2B) || (c >= 0x2D && c <= 0x3A) || (c >= 0x3C && c <= 0x5B)
            || (c >= 0x5D && c <= 0x7E);
        if (!octet)
            return false;
    }
    return true;
}

Result<std::optional<std::string>> get_session_token(platform::App& app, std::optional<std::string> url)
{
    // A URL that does not parse, or names no host, matches no cookie: nothing is read for it,
    // so the store cannot fail it either.
    auto backend = context::backend_url(optional_view(url));
    if (backend.is_error())
        return std::optional<std::string>();
    MainCookies store = TRY(read_main_cookies(app));
    if (!store.has_main_window)
        return std::optional<std::string>();
    auto matching = session_cookies_for(store.cookies, backend.value());
    if (matching.empty())
        return std::optional<std::string>();
    // With several matches, the order in which the store listed them decides.
    return std::optional<std::string>(matching.front().value);
}

Result<void> store_session_token(platform::App& app, std::optional<std::string> url, std::string token)
{
    // A view into `token`, which must stay unchanged until the cookie copies it. Outer white space
    // is forgiven, inner is not: " abc " is stored as "abc", but "a b" is invalid.
    std::string_view trimmed = trim_white_space(token);
    if (trimmed.empty())
        return Error("Missing session token");
    if (!is_valid_session_token(trimmed))
        return Error("Invalid session token");

    // The URL is judged before the store is listed: a bad URL is reported as such even when
    // the store would fail too. Only the window check comes first.
    auto resolved = context::backend_url(optional_view(url));
    MainCookies store = TRY(read_main_cookies(app, resolved.is_ok()));
    if (!store.has_main_window)
        return {};
    if (resolved.is_error())
        return resolved.release_error();
    const Url* backend = &resolved.value();

    auto now = std::chrono::system_clock::now().time_since_epoch();
    // Whole seconds since the epoch: at 1000.7 the floor is 1000, and the cookie expires at
    // 2593000.
    double expires = std::floor(std::chrono::duration<double>(now).count()) + session_cookie_max_age_seconds;
    platform::Cookie cookie {
        .name = std::string(session_cookie_name),
        .value = std::string(trimmed),
        .domain = *backend->host,
        .path = std::string(1, '/'),
        .expires = expires,
        .secure = should_mark_session_cookie_secure(*backend),
        .http_only = true,
        .same_site = platform::SameSite::None,
    };

    // The new cookie first: it replaces an old one of the same domain and path by itself, and a
    // failure here leaves the old token in place.
    auto old_cookies = session_cookies_for(store.cookies, *backend);
    TRY(change_cookie(app, cookie, true));
    for (const auto& old : old_cookies) {
        // This entry was listed before the add and has just been replaced, so removing it would
        // take the new cookie away. Domains are compared as written: an old ".example.com" differs
        // from "example.com" and is removed.
        if (old.domain == cookie.domain && old.path == cookie.path)
            continue;
        TRY(change_cookie(app, old, false));
    }
    return {};
}

Result<void> clear_session_token(platform::App& app, std::optional<std::string> url)
{
    auto backend = context::backend_url(optional_view(url));
    if (backend.is_error())
        return {};
    MainCookies store = TRY(read_main_cookies(app));
    if (!store.has_main_window)
        return {};
    // Stops at the first failure; cookies removed before it stay removed.
    for (const auto& old : session_cookies_for(store.cookies, backend.value()))
        TRY(change_cookie(app, old, false));
    return {};
}

} // namespace orr::agent
