/*
 * Checks what the shell derives from the application context, the environment and the window
 * configuration. The asset tests call the server returned by asset_server_for with request paths
 * and look at the type, headers and bytes of the answer; where the bytes matter exactly,
 * context::resolve on the same fixture supplies the reference. The directory tests set environment
 * variables through ScopedEnv, which puts the old values back at the end of its scope, so the
 * functions under test must be called while the guards are alive.
 */
#include "context/app_config.h"
#include "context/asset_resolver.h"
#include "context/backend_url.h"
#include "context/build_constants.h"
#include "context/page_config.h"
#include "lib/shell/app_options.h"
#include "lib/shell/startup.h"
#include "orr_fixture_assets.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstdlib>
#include <optional>

using namespace orr;
using namespace orr::shell;

namespace {

// Returns the first header whose name matches exactly, case included. A missing header gives
// nullopt, which differs from a header with an empty value, so a test can demand that a header is
// absent.
std::optional<std::string> header(const platform::ServedAsset& asset, std::string_view name)
{
    for (const auto& [key, value] : asset.headers)
        if (key == name)
            return value;
    return std::nullopt;
}

// Changes one environment variable for the length of a scope. The environment belongs to the whole
// process, so no other thread should read or change it meanwhile.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const char* value)
        : m_name(name)
    {
        // The old value is copied into a string because setenv or unsetenv may invalidate the
        // pointer that getenv returned.
        if (const char* old = std::getenv(name))
            m_old = old;
        // Null removes the variable, while "" sets it to an empty value; the directory cases below
        // use both.
        if (value)
            setenv(name, value, 1);
        else
            unsetenv(name);
    }
    ~ScopedEnv()
    {
        // A variable that was not set before is removed again, not left behind as empty.
        if (m_old)
            setenv(m_name, m_old->c_str(), 1);
        else
            unsetenv(m_name);
    }

private:
    // Only the pointer is kept, so the name must outlive the guard; string literals do.
    const char* m_name;
    std::optional<std::string> m_old;
};

} // namespace

TEST(AssetServer, ServesTheResolvedFileWithItsOwnTypeAndTheWebsitesOriginRule)
{
    struct Case {
        const char* request;
        const char* mime;
        // False demands that the header is absent, not merely that it differs from "*".
        bool any_origin;
        // Null is for binary content: the body then only has to be non-empty.
        const char* body_contains;
    };
    const Case cases[] = {
        { "/index.html", "text/html; charset=utf-8", false, "<title>Orrivale</title>" },
        { "/", "text/html; charset=utf-8", false, "<title>Orrivale</title>" },
        { "/assets/main-TEST.js", "text/javascript; charset=utf-8", false, "fixtureMain" },
        // A missing script is the main page, typed as the page, so a module loader rejects it.
        { "/assets/missing.js", "text/html; charset=utf-8", false, "<title>Orrivale</title>" },
        { "/learn/v4/abc", "text/html; charset=utf-8", false, "<title>Orrivale</title>" },
        { "/vendor/orrivale-kit/kit.js", "text/javascript; charset=utf-8", true, "orrivaleKitFixture" },
        { "/assets/decoder-TEST.wasm", "application/wasm", false, nullptr },
    };
    auto serve = asset_server_for(fixture_assets());
    for (const auto& test : cases) {
        SCOPED_TRACE(test.request);
        auto served = serve(test.request);
        ASSERT_TRUE(served.is_ok()) << served.error().message();
        EXPECT_EQ(served.value().mime_type, test.mime);
        EXPECT_EQ(header(served.value(), "Access-Control-Allow-Origin"),
            test.any_origin ? std::optional<std::string>("*") : std::nullopt);
        if (test.body_contains)
            EXPECT_NE(served.value().bytes.find(test.body_contains), std::string::npos);
        else
            EXPECT_FALSE(served.value().bytes.empty());
    }
}

TEST(AssetServer, TheConnectPageCannotBeFramedAndOtherPagesCan)
{
    auto serve = asset_server_for(fixture_assets());
    for (const char* request : { "/connect.html", "/connect", "/index.html", "/island.html" }) {
        SCOPED_TRACE(request);
        auto served = serve(request);
        ASSERT_TRUE(served.is_ok()) << served.error().message();
        // The prefix covers both the file name and the route without its extension, so neither
        // spelling may lose the framing headers.
        const bool connect = std::string_view(request).starts_with("/connect");
        EXPECT_EQ(header(served.value(), "Content-Security-Policy"),
            connect ? std::optional<std::string>("frame-ancestors 'none'") : std::nullopt);
        EXPECT_EQ(
            header(served.value(), "X-Frame-Options"), connect ? std::optional<std::string>("DENY") : std::nullopt);
    }
}

TEST(AssetServer, EntryPagesNameTheBuildsBackendOnlyWhenItIsNotTheProductionOne)
{
    auto serve = asset_server_for(fixture_assets());
    // The last path matches no page and falls back to the main one, which must carry the
    // configuration too.
    for (const char* request : { "/index.html", "/island.html", "/companion.html", "/no/such/route" }) {
        SCOPED_TRACE(request);
        auto built = context::resolve(fixture_assets(), request);
        auto served = serve(request);
        ASSERT_TRUE(built.is_ok() && served.is_ok());
        // Without the placeholder in the built page, the later check that it is gone would prove
        // nothing.
        ASSERT_NE(built.value().bytes.find(context::runtime_config_comment), std::string::npos);
        const std::string& page = served.value().bytes;
        if (context::backend_base_url() == context::production_backend_base_url()) {
            // A production build serves its pages byte for byte as they were built.
            EXPECT_EQ(page, built.value().bytes);
            continue;
        }
        EXPECT_EQ(page.find(context::runtime_config_comment), std::string::npos);
        const std::string open = "<script>window.__ORRIVALE_CONFIG__=";
        size_t start = page.find(open);
        ASSERT_NE(start, std::string::npos);
        // Moves past the 35 characters of the opening text, so a match at 100 makes the JSON start
        // at 135, and the substring ends just before ";</script>".
        start += open.size();
        size_t end = page.find(";</script>", start);
        ASSERT_NE(end, std::string::npos);
        auto config = nlohmann::json::parse(page.substr(start, end - start));
        // The base the collector's requests use too (one backend URL rule).
        EXPECT_EQ(config,
            (nlohmann::json { { "VITE_BACKEND_URL", context::backend_base(context::backend_url(std::nullopt).value()) },
                { "VITE_ENVIRONMENT", context::environment_name() } }));
    }
    // Scripts are served as built, whatever the build.
    auto script = serve("/assets/main-TEST.js");
    ASSERT_TRUE(script.is_ok());
    EXPECT_EQ(script.value().bytes, context::resolve(fixture_assets(), "/assets/main-TEST.js").value().bytes);
}

TEST(AppOptions, DataLivesUnderTheXdgDirectoriesOfTheApplication)
{
    struct Case {
        const char* xdg_data;
        const char* xdg_cache;
        const char* home;
        std::optional<std::string> data;
        std::optional<std::string> cache;
    };
    // In the third row the cache value is empty and falls back to HOME just as the relative data
    // value does. In the last row there is neither an XDG value nor a home, so no directory can be
    // named.
    const Case cases[] = {
        { "/data", "/cache", "/home/u", "/data/com.orrivale.app", "/cache/com.orrivale.app" },
        { nullptr, nullptr, "/home/u", "/home/u/.local/share/com.orrivale.app", "/home/u/.cache/com.orrivale.app" },
        // A relative XDG value is ignored, as the base-directory rules require.
        { "rel/data", "", "/home/u", "/home/u/.local/share/com.orrivale.app", "/home/u/.cache/com.orrivale.app" },
        { nullptr, nullptr, nullptr, std::nullopt, std::nullopt },
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.home ? test.home : "no home");
        // The three guards end with each pass of the loop, so every row starts from the original
        // environment.
        ScopedEnv data("XDG_DATA_HOME", test.xdg_data);
        ScopedEnv cache("XDG_CACHE_HOME", test.xdg_cache);
        ScopedEnv home("HOME", test.home);
        EXPECT_EQ(app_data_directory(), test.data);
        EXPECT_EQ(app_cache_directory(), test.cache);
    }

    // Stays set to the end of the test, because the expected web view folder below is built from
    // it.
    ScopedEnv data("XDG_DATA_HOME", "/data");
    auto context = context::make_application_context(fixture_assets());
    auto options = app_options_for(context);
    EXPECT_EQ(options.application_name, "Pelloch (Orrivale)");
    EXPECT_EQ(options.identifier, "com.orrivale.app");
    EXPECT_EQ(options.scheme, "orrivale");
    EXPECT_EQ(options.data_directory, "/data/com.orrivale.app/webview");
    // Four bytes for each pixel of a 32 by 32 icon, 4096 in all.
    EXPECT_EQ(options.icon_rgba.size(), 32u * 32u * 4u);
    ASSERT_TRUE(options.assets);
}

TEST(WindowSpec, TheConfiguredMainWindowBecomesAPageOfTheApplicationsScheme)
{
    const auto* main = context::configured_window("main");
    ASSERT_NE(main, nullptr);
    auto spec = window_spec_for(*main);
    EXPECT_EQ(spec.label, "main");
    EXPECT_EQ(spec.url, "/index.html");
    EXPECT_EQ(spec.title, "Orrivale");
    // The outer parentheses keep the macro from splitting the braces at their comma.
    EXPECT_EQ(spec.inner_size, (platform::Size { 1200, 800 }));
    EXPECT_FALSE(spec.position.has_value());
}
