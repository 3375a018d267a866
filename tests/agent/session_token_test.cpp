// The session cookie over the fake platform: the calls run on a worker while the test thread
// plays the main loop.
#include "agent/session_token.h"
#include "context/backend_url.h"
#include "context/build_constants.h"
#include "platform/fake/fake_app.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

using namespace orr;
using namespace orr::agent;
using namespace std::chrono_literals;
using platform::Cookie;
using platform::fake::FakeApp;

namespace {

// Token-shaped values are built from pieces so that no scanner mistakes them for real ones.
std::string token(std::string_view tail)
{
    return std::string("eyJ") + "hbGciOi" + "." + std::string(tail);
}

// Each test has its own FakeApp and so starts with an empty cookie store. get, store and clear
// wrap the real functions and run them on a worker, because those wait for work done on the main
// loop, and the test thread is the one that has to run that loop.
class SessionTokenTest : public ::testing::Test {
protected:
    FakeApp app;

    // Without a window labelled "main" the session calls do nothing, so a test that expects an
    // effect opens it first. A failing ASSERT_TRUE leaves only this helper, not the calling test.
    void open_main()
    {
        platform::WindowSpec spec;
        spec.label = "main";
        ASSERT_TRUE(app.create_window(spec).is_ok());
        app.drain();
    }

    // Puts a cookie into the store directly, past store_session_token and its checks. Tests use it
    // to plant names, domains and paths which that function would not write.
    void seed(std::string name, std::string value, std::string domain, bool secure = false, std::string path = "/")
    {
        Cookie cookie;
        cookie.name = std::move(name);
        cookie.value = std::move(value);
        cookie.domain = std::move(domain);
        cookie.path = std::move(path);
        cookie.secure = secure;
        app.cookies().add(cookie, {});
        app.drain();
    }

    // Runs `fn` on a worker thread while this thread runs the fake's main loop.
    template <typename Fn> auto on_worker(Fn fn)
    {
        // Optional, so that the result type needs no default constructor; the worker fills it in
        // place.
        std::optional<decltype(fn())> out;
        std::atomic<bool> done { false };
        std::thread worker([&] {
            out.emplace(fn());
            // Set after the result is in place, so the loop below ends only once `out` can be
            // read.
            done.store(true);
        });
        // Joining at once would deadlock: the worker waits for the main loop while this thread
        // waits for the worker. Draining in turns lets the posted work run.
        while (!done.load()) {
            app.drain();
            std::this_thread::sleep_for(1ms);
        }
        worker.join();
        // Runs what the worker may have posted just before it ended, so the next check sees a
        // settled store.
        app.drain();
        return std::move(*out);
    }

    Result<std::optional<std::string>> get(std::optional<std::string> url)
    {
        // Capturing by reference holds because on_worker joins the thread before it returns, while
        // `url` is still alive.
        return on_worker([&] { return get_session_token(app, url); });
    }
    Result<void> store(std::optional<std::string> url, std::string value)
    {
        return on_worker([&] { return store_session_token(app, url, value); });
    }
    Result<void> clear(std::optional<std::string> url)
    {
        return on_worker([&] { return clear_session_token(app, url); });
    }

    std::vector<Cookie> cookies() { return dynamic_cast<platform::fake::FakeCookieStore&>(app.cookies()).snapshot(); }
    // The fake logs its cookie operations with this prefix, so an empty list means that the store
    // was not touched at all, not even read.
    std::vector<std::string> cookie_calls() { return app.log().entries_starting_with("cookies."); }
};

// The quotes keep two answers apart: an empty token reads "" and no token reads null.
std::string describe(const Result<std::optional<std::string>>& result)
{
    if (result.is_error())
        return "error: " + result.error().message();
    return result.value() ? "\"" + *result.value() + "\"" : "null";
}

std::string describe(const Result<void>& result)
{
    return result.is_ok() ? "ok" : "error: " + result.error().message();
}

// Shows the order of the checks in a store: the blank token comes first, then the missing window,
// then the URL. That is why "not a url" still answers ok here, while a token of blanks is an
// error.
TEST_F(SessionTokenTest, WithoutMainWindowEverythingIsANoOpExceptTheBlankToken)
{
    EXPECT_EQ(describe(get("https://api.example.com")), "null");
    EXPECT_EQ(describe(store("https://api.example.com", token("a"))), "ok");
    EXPECT_EQ(describe(store("not a url", token("a"))), "ok");
    EXPECT_EQ(describe(clear(std::nullopt)), "ok");
    EXPECT_EQ(describe(store(std::nullopt, "  \t ")), "error: Missing session token");
    EXPECT_TRUE(cookies().empty());
    EXPECT_TRUE(cookie_calls().empty());
}

TEST_F(SessionTokenTest, StoresTheCookieWithItsAttributesAndReadsItBack)
{
    open_main();
    // Taken before the store, in whole seconds, as the base for the expiry check below.
    double before = static_cast<double>(
        std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count());
    // Blanks around the URL and the token, the token's newline and the host's capitals must all be
    // gone from the stored cookie, or the lookups below would miss it.
    EXPECT_EQ(describe(store(" https://API.Example.com/ ", "  " + token("first") + "\n")), "ok");
    auto stored = cookies();
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(stored[0].name, "orrivale_session");
    EXPECT_EQ(stored[0].value, token("first"));
    EXPECT_EQ(stored[0].domain, "api.example.com");
    EXPECT_EQ(stored[0].path, "/");
    EXPECT_TRUE(stored[0].secure);
    EXPECT_TRUE(stored[0].http_only);
    EXPECT_EQ(stored[0].same_site, platform::SameSite::None);
    ASSERT_TRUE(stored[0].expires.has_value());
    // The cookie lives 30 days: 30 * 86400 = 2592000 seconds. The 5 seconds allow for rounding and
    // a slow run.
    EXPECT_NEAR(*stored[0].expires - before, 2'592'000, 5);

    // With and without the final slash, trimmed or not: one scope.
    EXPECT_EQ(describe(get("https://api.example.com")), "\"" + token("first") + "\"");
    EXPECT_EQ(describe(get("https://api.example.com/")), "\"" + token("first") + "\"");
    EXPECT_EQ(describe(get("  https://api.example.com:443  ")), "\"" + token("first") + "\"");
    // The match is by host: a sibling under the same parent domain does not see the cookie.
    EXPECT_EQ(describe(get("https://other.example.com")), "null");
}

TEST_F(SessionTokenTest, TheProductionOriginIsTheDefault)
{
    open_main();
    EXPECT_EQ(describe(store(std::nullopt, token("prod"))), "ok");
    // The expected host comes from the same function that resolves the default backend, so the
    // test follows the build's constant instead of repeating it.
    std::string host = *context::backend_url(std::nullopt).value().host;
    EXPECT_EQ(cookies().at(0).domain, host);
    // No URL, an empty one, a blank one and the production URL written out must all lead to the
    // same cookie.
    for (std::optional<std::string> url :
        { std::optional<std::string>(), std::optional<std::string>(""), std::optional<std::string>("   "),
            std::optional<std::string>(std::string(context::backend_base_url())) }) {
        EXPECT_EQ(describe(get(url)), "\"" + token("prod") + "\"");
    }
}

TEST_F(SessionTokenTest, BothDomainFormsAreFoundAndRemoved)
{
    open_main();
    seed("orrivale_session", "dotted", ".api.example.com", true);
    seed("orrivale_session", "plain", "api.example.com", true);
    // Both cookies match the host; the answer is the one seeded first.
    EXPECT_EQ(describe(get("https://api.example.com")), "\"dotted\"");

    EXPECT_EQ(describe(store("https://api.example.com", token("new"))), "ok");
    auto after_store = cookies();
    // A store has to remove the other matching cookies. A leftover dotted one could otherwise be
    // found first, and the old token would come back.
    ASSERT_EQ(after_store.size(), 1u);
    EXPECT_EQ(after_store[0].value, token("new"));
    EXPECT_EQ(after_store[0].domain, "api.example.com");

    seed("orrivale_session", "dotted again", ".api.example.com", true);
    EXPECT_EQ(describe(clear("https://api.example.com")), "ok");
    EXPECT_TRUE(cookies().empty());
}

// Names are compared byte for byte. A comparison that ignored case, trimmed blanks or looked at a
// prefix would read or delete one of these five.
TEST_F(SessionTokenTest, OnlyTheExactNameCounts)
{
    open_main();
    for (const char* name :
        { "Orrivale_session", "ORRIVALE_SESSION", "orrivale_session2", "orrivale_sessio", " orrivale_session" })
        seed(name, "other", "api.example.com");
    EXPECT_EQ(describe(get("https://api.example.com")), "null");
    EXPECT_EQ(describe(store("https://api.example.com", token("mine"))), "ok");
    EXPECT_EQ(describe(clear("https://api.example.com")), "ok");
    // The token stored above is gone again and the five neighbours remain, so neither the store's
    // clean-up nor the clear touched them.
    EXPECT_EQ(cookies().size(), 5u);
    for (const auto& cookie : cookies())
        EXPECT_EQ(cookie.value, "other") << cookie.name;
}

// A cookie that exists with an empty value still counts as found; only a missing cookie answers
// none.
TEST_F(SessionTokenTest, AnEmptyValueIsAnEmptyTokenNotNone)
{
    open_main();
    seed("orrivale_session", "", "api.example.com");
    EXPECT_EQ(describe(get("https://api.example.com")), "\"\"");
}

// The second store meets a cookie with the same name, host and path. It must replace that one, and
// its clean-up must spare the cookie it has just set.
TEST_F(SessionTokenTest, StoringTwiceLeavesOneCookieWithTheSecondToken)
{
    open_main();
    EXPECT_EQ(describe(store("https://api.example.com", token("one"))), "ok");
    EXPECT_EQ(describe(store("https://api.example.com", token("two"))), "ok");
    ASSERT_EQ(cookies().size(), 1u);
    EXPECT_EQ(cookies()[0].value, token("two"));
}

// The new cookie is set before old ones are deleted. Deleting first would lose the only token when
// the set then fails.
TEST_F(SessionTokenTest, AFailingSetKeepsTheOldToken)
{
    open_main();
    seed("orrivale_session", token("old"), ".api.example.com", true);
    app.fail_next("cookies.add", "cookie store: disk full");
    EXPECT_EQ(describe(store("https://api.example.com", token("new"))), "error: cookie store: disk full");
    EXPECT_EQ(describe(get("https://api.example.com")), "\"" + token("old") + "\"");
    // The failed set ends the store at once: no delete was even tried.
    EXPECT_TRUE(app.log().entries_starting_with("cookies.remove").empty());
}

// A clear stops at its first failing delete and reports it: one remove in the log, and all three
// cookies still there.
TEST_F(SessionTokenTest, TheFirstFailingDeleteEndsTheOperation)
{
    open_main();
    seed("orrivale_session", "a", ".api.example.com");
    seed("orrivale_session", "b", "www.api.example.com");
    seed("orrivale_session", "c", ".api.example.com", false, "/v1");
    app.fail_next("cookies.remove", "cookie store: locked");
    EXPECT_EQ(describe(clear("https://api.example.com")), "error: cookie store: locked");
    EXPECT_EQ(app.log().entries_starting_with("cookies.remove").size(), 1u);
    EXPECT_EQ(cookies().size(), 3u);

    // A store whose clean-up fails has set the new cookie already.
    app.fail_next("cookies.remove", "cookie store: locked");
    EXPECT_EQ(describe(store("https://api.example.com", token("n"))), "error: cookie store: locked");
    // The new cookie stands last because it was added before the clean-up failed. The caller gets
    // an error although the new token is already in the store.
    EXPECT_EQ(cookies().back().value, token("n"));
}

// A scripted failure is used up by one call, so it is set again before each operation. A store
// needs the listing too, to find the cookies it replaces.
TEST_F(SessionTokenTest, AFailingListingIsReportedWithTheStoresText)
{
    open_main();
    app.fail_next("cookies.get_all", "cookie store: unavailable");
    EXPECT_EQ(describe(get("https://api.example.com")), "error: cookie store: unavailable");
    app.fail_next("cookies.get_all", "cookie store: unavailable");
    EXPECT_EQ(describe(clear("https://api.example.com")), "error: cookie store: unavailable");
    app.fail_next("cookies.get_all", "cookie store: unavailable");
    EXPECT_EQ(describe(store("https://api.example.com", token("x"))), "error: cookie store: unavailable");
}

// A URL that was given but cannot be used must not fall back to the production origin. Reading and
// clearing treat it as nothing found, while a store reports an error, since the token would
// otherwise be lost silently.
TEST_F(SessionTokenTest, AnUnparsableUrlReachesNoOtherOrigin)
{
    open_main();
    seed("orrivale_session", "someone else's", "other.example.com");
    EXPECT_EQ(describe(get("api.example.com")), "null");
    EXPECT_EQ(describe(clear("api.example.com")), "ok");
    EXPECT_EQ(describe(store("api.example.com", token("x"))), "error: Missing backend URL");
    EXPECT_EQ(describe(store("https://bad host", token("x"))), "error: Missing backend URL");
    // This URL parses but has no host, so it gets a different text from the two above, which do
    // not parse.
    EXPECT_EQ(describe(store("mailto:someone@example.com", token("x"))), "error: Backend URL has no host");
    // A cookie stored for ".example.com" would be a domain cookie of example.com, which no lookup
    // for the host ".example.com" finds again.
    EXPECT_EQ(describe(store("http://.example.com/", token("x"))), "error: Backend URL has no host");
    ASSERT_EQ(cookies().size(), 1u);
    EXPECT_EQ(cookies()[0].value, "someone else's");
}

TEST_F(SessionTokenTest, ABadUrlIsJudgedBeforeTheStoreIsListed)
{
    open_main();
    struct Case {
        const char* url;
        const char* get;
        const char* store;
        const char* clear;
    };
    const Case cases[] = {
        { "api.example.com", "null", "error: Missing backend URL", "ok" },
        { "mailto:someone@example.com", "null", "error: Backend URL has no host", "ok" },
        { "http://.example.com/", "null", "error: Backend URL has no host", "ok" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        // A store that would fail the next listing: the URL's own verdict comes first, and
        // nothing is read for it.
        app.fail_next("cookies.get_all", "cookie store: unavailable");
        EXPECT_EQ(describe(get(c.url)), c.get);
        EXPECT_EQ(describe(store(c.url, token("x"))), c.store);
        EXPECT_EQ(describe(clear(c.url)), c.clear);
        EXPECT_TRUE(app.log().entries_starting_with("cookies.").empty());
        // The scripted failure is still pending: the first real listing meets it.
        EXPECT_EQ(describe(get("https://api.example.com")), "error: cookie store: unavailable");
        // The listing just made has left an entry. Without this the next case would find it and
        // fail its check for an untouched store.
        app.log().clear();
    }
}

TEST_F(SessionTokenTest, TokensThatCannotStandInACookieAreRefused)
{
    open_main();
    // Blanks inside, separators, quotes, backslashes, control characters and bytes beyond ASCII
    // are refused. The literal with \x01 is split because a hex escape takes all the hex digits
    // that follow: "\x01b" would be the single character 0x1b.
    const char* refused[] = { "a b", "a;b", "a,b", "a\"b", "a\\b", "caf\u00e9",
        "a\x01"
        "b",
        "a\x7f" };
    for (const char* value : refused) {
        SCOPED_TRACE(value);
        EXPECT_EQ(describe(store("https://api.example.com", value)), "error: Invalid session token");
    }
    EXPECT_TRUE(cookies().empty());
    const std::string accepted[] = { token("sig-_"), "YWJj+/==", "!#$%&'()*+-./:<=>?@[]^_`{|}~" };
    for (const auto& value : accepted) {
        SCOPED_TRACE(value);
        EXPECT_EQ(describe(store("https://api.example.com", value)), "ok");
        // Accepted tokens come back unchanged, without escaping or encoding on the way.
        EXPECT_EQ(describe(get("https://api.example.com")), "\"" + value + "\"");
    }
}

// The Secure mark depends on scheme and host, and the lookup on the host without its port. A
// cookie stored from port 5173 of localhost is therefore found from port 8080.
TEST_F(SessionTokenTest, LoopbackAndPlainHttpBackends)
{
    open_main();
    struct Case {
        const char* url;
        const char* domain;
        bool secure;
        // The same host by another port or scheme, which must find the same cookie.
        const char* also_found_from;
    };
    const Case cases[] = {
        { "http://localhost:5173", "localhost", true, "http://localhost:8080" },
        { "http://127.0.0.5:9000", "127.0.0.5", true, "https://127.0.0.5" },
        { "http://10.0.0.1:8000", "10.0.0.1", false, "http://10.0.0.1" },
        { "http://[::1]:8000", "[::1]", false, "http://[::1]:9" },
        { "https://api.example.com", "api.example.com", true, "https://api.example.com:443/" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        EXPECT_EQ(describe(store(c.url, token("t"))), "ok");
        auto stored = cookies();
        // The cases share one store and their cookies pile up, so the case's own cookie is picked
        // by its domain.
        auto it = std::find_if(stored.begin(), stored.end(), [&](const Cookie& k) { return k.domain == c.domain; });
        ASSERT_NE(it, stored.end());
        EXPECT_EQ(it->secure, c.secure);
        // On plain-http loopback the cookie is stored as Secure, so the lookup has to accept
        // Secure cookies there too, or the app could not read back its own token.
        EXPECT_EQ(describe(get(c.url)), "\"" + token("t") + "\"");
        EXPECT_EQ(describe(get(c.also_found_from)), "\"" + token("t") + "\"");
    }
    // A Secure cookie stays hidden from a plain-http backend that is not loopback.
    seed("orrivale_session", "secure one", "192.168.1.9", true);
    // The cookie is there, as the https lookup on the next line shows; only the plain-http scheme
    // hides it.
    EXPECT_EQ(describe(get("http://192.168.1.9")), "null");
    EXPECT_EQ(describe(get("https://192.168.1.9")), "\"secure one\"");
}

TEST_F(SessionTokenTest, TheMainThreadIsRefusedInsteadOfDeadlocking)
{
    open_main();
    // Called directly, not through on_worker, so it runs on the thread that would have to serve
    // the main loop. Waiting here could never end, so the call answers with an error.
    auto result = get_session_token(app, std::nullopt);
    ASSERT_TRUE(result.is_error());
    EXPECT_EQ(result.error().message(), "the session cookie cannot be reached from the main thread");
}

} // namespace

TEST(SessionCookieSecureRule, ByUrl)
{
    struct Case {
        const char* url;
        bool secure;
    };
    const Case cases[] = {
        { "https://api.example.com", true },
        { "https://10.0.0.1", true },
        { "https://[::1]", true },
        { "http://localhost:5173", true },
        { "http://LOCALHOST", true },
        { "http://127.0.0.1:8000", true },
        { "http://127.0.0.5", true },
        { "http://127.1", true },
        { "http://0x7f.0.0.9", true },
        { "http://10.0.0.1", false },
        { "http://[::1]", false },
        { "http://api.example.com", false },
        { "http://127.example.com", false },
        { "http://localhost.example.com", false },
        { "ws://localhost", true },
        { "mailto:a@b", false },
        { "file:///tmp/x", false },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        EXPECT_EQ(should_mark_session_cookie_secure(parse_url(c.url).value()), c.secure);
    }
}
