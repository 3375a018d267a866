// The one backend URL rule, over a built-in URL of the test's own (so it holds in a build
// configured with any ORRIVALE_BACKEND_URL), and the base that request paths are appended to.
#include "context/backend_url.h"
#include "context/build_constants.h"

#include <gtest/gtest.h>

using namespace orr;
using namespace orr::context;

namespace {

constexpr std::string_view kBuiltIn = "https://built-in.example";

// Folds success and failure into one string, so that one column of the case tables can expect
// either. The prefix keeps an error message from being mistaken for a URL.
std::string outcome(const Result<Url>& url)
{
    return url.is_ok() ? url.value().serialize() : "error: " + url.error().message();
}

} // namespace

TEST(BackendUrlRule, OverrideWhenNotBlankElseTheBuiltInTrimmedAndParsed)
{
    struct Case {
        std::optional<std::string_view> override_url;
        std::string_view built_in;
        std::string_view expected;
    };
    // U+3000 counts as white space, so the override made of a space, a tab and U+3000 trims to
    // nothing and gives way to the built-in URL. Serializing adds the root slash and lowercases
    // scheme and host.
    const Case cases[] = {
        { std::nullopt, kBuiltIn, "https://built-in.example/" },
        { "", kBuiltIn, "https://built-in.example/" },
        { " \t\u3000", kBuiltIn, "https://built-in.example/" },
        { " https://staging.example.com ", kBuiltIn, "https://staging.example.com/" },
        { "HTTP://LocalHost:8787/", kBuiltIn, "http://localhost:8787/" },
        { std::nullopt, " http://127.0.0.1:9/\n", "http://127.0.0.1:9/" },
        // Not an absolute URL: the override is not replaced by the built-in one.
        { "staging.example.com", kBuiltIn, "error: Missing backend URL" },
        { "https://bad host", kBuiltIn, "error: Missing backend URL" },
        { std::nullopt, "not a url", "error: Missing backend URL" },
        // Nothing a cookie could be scoped to.
        { "mailto:someone@example.com", kBuiltIn, "error: Backend URL has no host" },
        { "http://.example.com/", kBuiltIn, "error: Backend URL has no host" },
        { "https://..example.com", kBuiltIn, "error: Backend URL has no host" },
    };
    for (const auto& c : cases) {
        // Printing "<absent>" tells a missing override from an empty one in a failure message.
        SCOPED_TRACE(std::string(c.override_url.value_or("<absent>")) + " over " + std::string(c.built_in));
        EXPECT_EQ(outcome(resolve_backend_url(c.override_url, c.built_in)), c.expected);
    }
}

TEST(BackendUrlRule, BaseHasNoTrailingSlashQueryOrFragment)
{
    struct Case {
        std::string_view url;
        std::string_view base;
    };
    const Case cases[] = {
        { " https://API.example.com/ ", "https://api.example.com" },
        { "https://api.example.com:443", "https://api.example.com" },
        { "http://localhost:8787/v2/?q=1#top", "http://localhost:8787/v2" },
        { "https://h//", "https://h" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        auto url = resolve_backend_url(c.url, kBuiltIn);
        ASSERT_TRUE(url.is_ok()) << url.error().message();
        EXPECT_EQ(backend_base(url.value()), c.base);
    }
    EXPECT_EQ(resolve_backend_url(" https://API.example.com/ ", kBuiltIn).value().origin(), "https://api.example.com");
}

TEST(BackendUrlRule, TheBuildsOwnUrlFollowsIt)
{
    auto url = backend_url(std::nullopt);
    ASSERT_TRUE(url.is_ok()) << backend_base_url() << ": " << url.error().message();
    // The configured string is passed as the override, so the expectation follows whatever address
    // the build was given. kBuiltIn would matter here only if that string were blank.
    EXPECT_EQ(url.value().serialize(), resolve_backend_url(backend_base_url(), kBuiltIn).value().serialize());
}
